# Sourced: copy_tree FROM TO copies the source tree as a fresh clone or an
# unpacked source tarball holds it: in a git checkout the tracked files and
# new ones not ignored; elsewhere everything but build folders.
copy_tree() {
  mkdir -p "$2"
  if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$1" && git ls-files -z --cached --others --exclude-standard |
       while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done |
       tar --null -T - -cf -) | tar -xf - -C "$2"
  else
    tar -C "$1" --exclude='./build*' --exclude=./.cache --exclude=./.git -cf - . | tar -xf - -C "$2"
  fi
}
