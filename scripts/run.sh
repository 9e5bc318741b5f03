#!/usr/bin/env bash
# Builds and starts Trailwright. Without a configured Supabase project (SUPABASE_URL in
# the environment or in .env) it starts the local backend first and points the app at it,
# so a newcomer can create an account and sign in with nothing else to set up.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" --target trailwright localbase

configured_url="${SUPABASE_URL:-}"
if [ -z "$configured_url" ] && [ -f "$root/.env" ]; then
  configured_url="$(sed -n 's/^[[:space:]]*\(export[[:space:]]\+\)\{0,1\}SUPABASE_URL[[:space:]]*=[[:space:]]*//p' "$root/.env" | tail -n 1 | tr -d "\"'")"
fi

if [ -z "$configured_url" ]; then
  data="${TW_LOCALBASE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/trailwright/localbase}"
  env_file="$data/env"
  "$root/scripts/localbase.sh" start --data "$data" --env-file "$env_file" \
      --server "$build/backend/localbase/localbase" >/dev/null
  echo "run: using the local backend (data in $data)"
  set -a
  # shellcheck disable=SC1090
  . "$env_file"
  set +a
fi

# The app reads .env from its working folder: the same one this script looked at.
cd "$root"
exec "$build/src/app/trailwright" "$@"
