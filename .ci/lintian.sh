# Lintian on a package: no error, and every warning, note and pedantic
# remark listed; sourced by package.sh and run.
lintian_check() {  # DEB...
  local report
  report=$(lintian --info --display-info --pedantic --fail-on error "$@" 2>&1) || {
    echo "lintian found errors:" >&2; echo "$report" >&2; return 1; }
  echo "lintian: no errors in $(basename -a "$@" | tr '\n' ' ')"
  grep -E '^[WIPX]: ' <<< "$report" | sort -u | sed 's/^/  /' || true
}
