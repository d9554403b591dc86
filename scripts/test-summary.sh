#!/usr/bin/env bash
# Sums up the JUnit files of ctest runs (ctest --output-junit FILE): each
# skipped test with its reason, then one line over all of them,
# "N passed, N failed, N skipped". scripts/test.sh feeds it every suite
# it runs.
#
# Usage: scripts/test-summary.sh JUNIT_FILE...
set -euo pipefail

files=()
for file in "$@"; do
  [ -f "$file" ] && files+=("$file")
done
if [ ${#files[@]} -eq 0 ]; then
  echo "0 passed, 0 failed, 0 skipped"
  exit 0
fi

# A test case is <testcase name="..." ... status="run|fail|skipped|..."> up to
# </testcase>; a skipped GoogleTest case says why on the line after
# "Skipped" in its output, else the <skipped message="..."> says it.
awk '
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function attribute(line, key,    m) {
    if (match(line, " " key "=\"[^\"]*\"")) return text(substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
    return ""
  }
  FNR == 1 { suite = FILENAME; sub(/.*\//, "", suite); sub(/\.xml$/, "", suite) }
  /<testcase / {
    name = attribute($0, "name"); status = attribute($0, "status"); reason = ""; after_skipped = 0
  }
  /<skipped / && reason == "" { reason = attribute($0, "message") }
  after_skipped && reason_from_output == "" { reason_from_output = $0; sub(/^[ \t]+/, "", reason_from_output) }
  { after_skipped = 0 }
  /: Skipped$/ { after_skipped = 1; reason_from_output = "" }
  /<\/testcase>/ {
    if (status == "run") passed++
    else if (status == "fail") failed++
    else {
      skipped++
      why = reason_from_output != "" ? text(reason_from_output) : reason
      printf "skipped (%s): %s: %s\n", suite, name, why == "" ? "no reason given" : why
    }
    reason_from_output = ""
  }
  END { printf "%d passed, %d failed, %d skipped\n", passed, failed, skipped }
' "${files[@]}"
