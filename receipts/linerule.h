#pragma once
#include "receipts/lineamount.h"

#include <functional>

class MemTable;

// The before-post rule of a receipt line table (the receipt entry's lines,
// the receipt import's): gathers the current line's inputs, reads the tiers
// of its step plan when it has one, runs ComputeLineAmount and writes the
// results into the line. It never refuses a post.

// Every tier of plan `stepId` (whatever its use flag), in ascending
// startqty, read straight from a kept statement. A failed read is logged
// as a failed select and gives no tiers.
QList<StepTier> ReadStepTiers(qint64 stepId);

// What the rule asks its host at every post.
struct LineRuleContext {
    std::function<LineHeaderTexts()> header;   // the house's 面积, 单元, 楼层 texts
    std::function<PeriodOffsets()> offsets;    // default: the current settings
    std::function<AmountFormat()> format;      // default: the current settings
};

// One post of the current line: inputs, tiers, computation, results
// written back.
void ApplyLineAmountRule(MemTable &lines, const LineRuleContext &context);

// Installs ApplyLineAmountRule as the table's before-post hook.
void InstallLineAmountRule(MemTable &lines, LineRuleContext context);
