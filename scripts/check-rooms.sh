#!/usr/bin/env bash
# Fails when a lower room includes a higher one's headers or a toolkit it must not see.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
check() {  # check DIR REGEX WHY
  local hits
  hits=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.cc' "$2" "$1" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "rooms: $1 $3:"
    echo "$hits"
    status=1
  fi
}
toolkit='#include *[<"](gtk/|gdk/|webkit2?/|webkitdom/|JavaScriptCore/|jsc/|libsoup/|cairo|gdk-pixbuf/)'
check desktop-shell/shared-signin "$toolkit" "must not use GTK or WebKit"
check src/url "$toolkit|#include *[<\"](shared_signin|vandik|shell)/" "must stand alone"
check src/main/core "$toolkit" "must not use GTK or WebKit"
check src/signin "$toolkit" "must not use GTK or WebKit"
check config "$toolkit" "must not use GTK or WebKit"
check src/shell "#include *[<\"](vandik[a-z_]*|shared_signin|config)/|#include *\"\.\./(main|signin)" "must not see product code"
check desktop-shell/shared-signin "#include *[<\"](vandik[a-z_]*|shell|config|weburl)/" "must not see the shell"
[ $status -eq 0 ] && echo "rooms: every include stays in its room"
exit $status
