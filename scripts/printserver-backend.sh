#!/bin/sh
# The backend of scripts/printserver.sh's printer: each job, as the filters
# made it, into the file its device names ("propfee-capture:///FOLDER/out/
# printed.pdf"), written whole and then put in place, so a reader never
# sees half a job; each job replaces the last. The copies and options the
# job came with go beside it (printed.pdf.options: "copies=N name=value …"). Without arguments it says which
# devices it offers (none found by itself).
if [ $# -eq 0 ]; then
  echo 'direct propfee-capture "Unknown" "Propfee test capture"'
  exit 0
fi
if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "ERROR: usage: propfee-capture job-id user title copies options [file]" >&2
  exit 1
fi
path=${DEVICE_URI#propfee-capture:}
path="/${path#"${path%%[!/]*}"}" # one leading slash
[ "$path" != / ] || { echo "ERROR: no file in $DEVICE_URI" >&2; exit 1; }
if [ $# -eq 6 ]; then
  cat -- "$6" >"$path.part" || exit 1
else
  cat >"$path.part" || exit 1
fi
printf 'copies=%s %s\n' "$4" "$5" >"$path.options.part" && mv -f "$path.options.part" "$path.options" || exit 1
mv -f "$path.part" "$path" || exit 1
exit 0
