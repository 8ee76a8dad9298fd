# Sourced: source_warnings LOG SOURCE-DIR prints the compiler warnings in a
# build log that point into SOURCE-DIR, our own sources, and succeeds when
# there are any. Other lines named "warning:" (dpkg's, debhelper's, the
# linker's about the C library) are not ours to fix.
source_warnings() {
  grep -E "^$2/[^:]+:[0-9]+(:[0-9]+)?: warning:" "$1"
}
