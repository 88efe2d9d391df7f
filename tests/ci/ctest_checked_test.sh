#!/usr/bin/env bash
# scripts/ctest-checked on a scratch test project: a passing selection passes; an empty one
# fails; one with a skipped test fails under root and names the test (elsewhere it passes,
# as tests that need root skip there).
set -uo pipefail
checked="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/CTestTestfile.cmake" <<'TESTS'
add_test(passes /bin/true)
add_test(skips_for_want_of_a_server /bin/sh -c "exit 77")
set_tests_properties(skips_for_want_of_a_server PROPERTIES SKIP_RETURN_CODE 77)
TESTS
cd "$scratch" || exit 1
failed=0
expect() {  # description, wanted status (0 or "fail"), output pattern, ctest arguments...
  local what="$1" wanted="$2" pattern="$3" output status
  shift 3
  output="$("$checked" "$@" 2>&1)"
  status=$?
  if [[ $wanted == 0 && $status != 0 ]] || [[ $wanted == fail && $status == 0 ]] ||
    ! grep -q -- "$pattern" <<<"$output"; then
    printf '%s: status %s, wanted %s and "%s" in:\n%s\n' "$what" "$status" "$wanted" \
      "$pattern" "$output"
    failed=1
  fi
}
expect "a passing selection" 0 "100% tests passed" -R passes
expect "an empty selection" fail "No tests were found" -R nothing_matches
if [[ "$(id -u)" == 0 ]]; then
  expect "a skipped test under root" fail "did not run under root" -R skips
  expect "the skipped test's name" fail "skips_for_want_of_a_server (Skipped)"
else
  expect "a skipped test without root" 0 "skips_for_want_of_a_server" -R skips
fi
exit "$failed"
