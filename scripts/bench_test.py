#!/usr/bin/env python3
"""Checks of the benchmark scripts' pairing and table (run by the suite)."""
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchpairs import case_key, pair_lines  # noqa: E402
from benchtable import checked, not_sql, table  # noqa: E402


class Pairing(unittest.TestCase):
    def test_every_program_case_keeps_its_row(self):
        med = {"BM_ReceiptImport_FromXlsx/iterations:3": (10.0, 9.0),
               "BM_ReceiptImport_Rows/iterations:3": (8.0, 7.0),
               "BM_ReceiptImport_RawSqlite/iterations:3": (5.0, 5.0)}
        lines = pair_lines(med)
        self.assertEqual(len(lines), 2)
        self.assertIn("BM_ReceiptImport_FromXlsx", lines[0])
        self.assertIn("2.00x", lines[0])
        self.assertIn("BM_ReceiptImport_Rows", lines[1])
        self.assertIn("1.60x", lines[1])

    def test_raw_token_and_size(self):
        self.assertEqual(case_key("BM_First_RawSqlite/100000"), ("BM_First/100000", "RawSqlite"))
        self.assertEqual(case_key("BM_First_Layer/100000/iterations:5"), ("BM_First/100000", None))


class Table(unittest.TestCase):
    def test_spread_of_the_processes_and_checked_statements(self):
        after = {"x_bench BM_A": {
            "names": ["BM_A_Layer", "BM_A_RawSqlite"],
            "runs": [{"BM_A_Layer": [2.0, 2.0], "BM_A_RawSqlite": [1.0, 1.0]},
                     {"BM_A_Layer": [3.0, 3.0], "BM_A_RawSqlite": [2.0, 2.0]},
                     {"BM_A_Layer": [2.2, 2.2], "BM_A_RawSqlite": [2.0, 2.0]}],
            "checked": {"BM_A_RawSqlite": 4}}}
        out = io.StringIO()
        table(None, after, out)
        row = out.getvalue().splitlines()[2]
        self.assertIn("same (4)", row)
        self.assertIn("1.50 (1.10–2.00)", row)

    def test_an_older_run_is_matched_when_a_case_gets_a_fixed_iteration_count(self):
        before = {"x_bench BM_S": {"names": ["BM_S_10Lines", "BM_S_RawSqlite"],
                                   "runs": [{"BM_S_10Lines": [4.0, 4.0], "BM_S_RawSqlite": [1.0, 1.0]}]}}
        after = {"x_bench BM_S": {"names": ["BM_S_10Lines/iterations:20", "BM_S_RawSqlite/iterations:20"],
                                  "runs": [{"BM_S_10Lines/iterations:20": [2.0, 2.0],
                                            "BM_S_RawSqlite/iterations:20": [1.0, 1.0]}], "checked": {}}}
        out = io.StringIO()
        table(before, after, out)
        row = out.getvalue().splitlines()[2]
        self.assertIn("| 2.00 | 2.00 | 4.000 | 1.000 | 4.00 | 4.00 |", row)

    def test_a_raw_side_without_the_counter_is_unchecked(self):
        after = {"x_bench BM_B": {"names": ["BM_B", "BM_B_SqliteC"],
                                  "runs": [{"BM_B": [1.0, 1.0], "BM_B_SqliteC": [1.0, 1.0]}], "checked": {}}}
        out = io.StringIO()
        table(None, after, out)
        self.assertIn("unchecked", out.getvalue())

    def test_a_raw_side_that_reports_no_sql_is_marked_so(self):
        after = {"x_bench GatewayPost": {"names": ["GatewayPost", "BareCurlPost"],
                                         "runs": [{"GatewayPost": [2.0, 2.0], "BareCurlPost": [1.0, 1.0]}],
                                         "checked": {}, "not_sql": ["BareCurlPost"]}}
        out = io.StringIO()
        table(None, after, out)
        row = out.getvalue().splitlines()[2]
        self.assertIn("| BareCurlPost | no SQL |", row)
        self.assertNotIn("unchecked", row)

    def test_a_case_without_a_raw_side_shows_its_figure_alone(self):
        after = {"x_bench BM_Fill": {"names": ["BM_Fill"], "runs": [{"BM_Fill": [3.0, 3.0]}],
                                     "checked": {}, "not_sql": []}}
        out = io.StringIO()
        table(None, after, out)
        row = out.getvalue().splitlines()[2]
        self.assertEqual(row, "| x_bench BM_Fill |  |  | 3.000 | — | — | — |")

    def test_not_sql_reads_the_counter_of_successful_runs(self):
        benchmarks = [{"run_name": "BareCurlPost", "run_type": "iteration", "no_sql": 1.0},
                      {"run_name": "BareCurlPost", "run_type": "aggregate", "no_sql": 1.0},
                      {"run_name": "BM_ZipCommandLevel6", "run_type": "iteration", "error_occurred": True,
                       "no_sql": 1.0},
                      {"run_name": "BM_A_RawSqlite", "run_type": "iteration", "same_statements": 2.0}]
        self.assertEqual(not_sql(benchmarks), ["BareCurlPost"])

    def test_checked_reads_the_counter_of_successful_runs(self):
        benchmarks = [{"run_name": "BM_A_RawSqlite", "run_type": "iteration", "same_statements": 3.0},
                      {"run_name": "BM_B_RawSqlite", "run_type": "iteration", "error_occurred": True,
                       "same_statements": 3.0},
                      {"run_name": "BM_C_RawSqlite", "run_type": "iteration"}]
        self.assertEqual(checked(benchmarks), {"BM_A_RawSqlite": 3})


if __name__ == "__main__":
    unittest.main()
