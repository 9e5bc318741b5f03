#!/usr/bin/env bash
# Runs the local backend: a private PostgreSQL 15 cluster plus the localbase server.
#
#   scripts/localbase.sh start --data <dir> [--fresh] [--test-mode] [--require-email-confirmation]
#                              [--env-file <file>] [--server <localbase binary>] [--port N]
#   scripts/localbase.sh stop  --data <dir>
#   scripts/localbase.sh env   --data <dir>
#
# start creates the cluster in <dir> on first use (--fresh throws an existing one away),
# applies backend/localbase/bootstrap.sql and every new backend/migrations/*.sql in
# order, starts the server on 127.0.0.1 (a free port unless --port is given), waits until
# it answers and prints SUPABASE_URL=... and SUPABASE_KEY=... (also written to
# --env-file and to <dir>/env). The JWT secret is made once per data folder and kept in
# <dir>/jwt_secret. stop ends server and cluster; it succeeds when nothing runs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
pgbin=/usr/lib/postgresql/15/bin

die() { echo "localbase: $*" >&2; exit 1; }

cmd="${1:-}"
[ -n "$cmd" ] && shift || true
data="" fresh=0 test_mode=0 confirm=0 env_file="" server="" port=""
while [ $# -gt 0 ]; do
  case "$1" in
    --data) data="${2:?--data needs a folder}"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --test-mode) test_mode=1; shift ;;
    --require-email-confirmation) confirm=1; shift ;;
    --env-file) env_file="${2:?--env-file needs a file}"; shift 2 ;;
    --server) server="${2:?--server needs a path}"; shift 2 ;;
    --port) port="${2:?--port needs a number}"; shift 2 ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -n "$data" ] || die "usage: $0 start|stop|env --data <dir> [options]"
mkdir -p "$data"
data="$(cd "$data" && pwd)"

is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1

# initdb and the postmaster refuse to run as root: run them as the postgres user then.
as_pg() {
  if [ "$is_root" -eq 1 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

cluster_dir() {
  if [ -f "$data/cluster_path" ]; then cat "$data/cluster_path"; else echo "$data/pg"; fi
}

pg_port_of() {
  sed -n "s/^port = \([0-9]*\).*/\1/p" "$1/postgresql.conf" | tail -n 1
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 40000 ))
    if [ "$p" -ne 5432 ] && ! port_in_use "$p"; then echo "$p"; return 0; fi
  done
  die "no free port found"
}

server_pid() {
  local pid
  [ -f "$data/server.pid" ] || return 1
  pid="$(cat "$data/server.pid")"
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  # Only a localbase process started for this data folder counts.
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- "--jwt-secret-file $data/jwt_secret" || return 1
  echo "$pid"
}

stop_all() {
  local pid cluster
  if pid="$(server_pid)"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$data/server.pid" "$data/server.port"
  cluster="$(cluster_dir)"
  if [ -f "$cluster/postmaster.pid" ]; then
    as_pg "$pgbin/pg_ctl" -D "$cluster" -m fast -w -t 30 stop >/dev/null 2>&1 \
      || as_pg "$pgbin/pg_ctl" -D "$cluster" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
}

create_cluster() {
  local cluster pgport
  cluster="$data/pg"
  pgport="$(free_port)"
  # The postgres user must reach the cluster folder, and the socket path must stay short.
  if { [ "$is_root" -eq 1 ] && ! runuser -u postgres -- test -x "$data"; } \
     || [ "${#cluster}" -gt 80 ]; then
    cluster="$(mktemp -d /tmp/localbase-pg.XXXXXX)"
    echo "$cluster" > "$data/cluster_path"
  else
    rm -f "$data/cluster_path"
    mkdir -p "$cluster"
  fi
  chmod 700 "$cluster"
  [ "$is_root" -eq 1 ] && chown postgres:postgres "$cluster"
  as_pg "$pgbin/initdb" -D "$cluster" -U postgres --auth=trust --encoding=UTF8 --locale=C >"$data/initdb.log" 2>&1 \
    || { cat "$data/initdb.log" >&2; die "initdb failed"; }
  # No TCP listener at all: the server reaches the cluster through a socket in its own
  # owner-only folder.
  as_pg tee -a "$cluster/postgresql.conf" >/dev/null <<CONF

# localbase
listen_addresses = ''
unix_socket_directories = '$cluster'
port = $pgport
max_connections = 60
shared_buffers = 32MB
timezone = 'UTC'
log_timezone = 'UTC'
CONF
  if [ "$test_mode" -eq 1 ]; then
    as_pg tee -a "$cluster/postgresql.conf" >/dev/null <<CONF
# throwaway test cluster: durability is not needed
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  fi
}

psql_run() {
  local cluster="$1"; shift
  PGOPTIONS="-c client_min_messages=warning" "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -p "$(pg_port_of "$cluster")" -U postgres -d postgres "$@"
}

apply_schema() {
  local cluster="$1" f name applied
  if [ "$(psql_run "$cluster" -tA -c "select to_regclass('localbase.migrations') is null")" = "t" ]; then
    psql_run "$cluster" -1 -f "$root/backend/localbase/bootstrap.sql" >/dev/null
  fi
  for f in "$root"/backend/migrations/*.sql; do
    [ -e "$f" ] || continue
    name="$(basename "$f")"
    name="${name//\'/\'\'}"
    applied="$(psql_run "$cluster" -tA -c "select count(*) from localbase.migrations where name = '$name'")"
    if [ "$applied" = "0" ]; then
      psql_run "$cluster" -1 -f "$f" -c "insert into localbase.migrations (name) values ('$name')" >/dev/null
    fi
  done
}

write_env() {
  local target="$1" content="$2"
  mkdir -p "$(dirname "$target")"
  rm -f "$target"
  (umask 077; printf '%s\n' "$content" > "$target")
}

start() {
  local cluster url key pid p args
  stop_all
  if [ "$fresh" -eq 1 ]; then
    cluster="$(cluster_dir)"
    [ -d "$cluster" ] && rm -rf "$cluster"
    rm -f "$data/cluster_path" "$data/env" "$data/server.log"
  fi
  if [ ! -s "$data/jwt_secret" ]; then
    (umask 077; head -c 48 /dev/urandom | base64 -w0 > "$data/jwt_secret")
  fi
  chmod 600 "$data/jwt_secret"

  cluster="$(cluster_dir)"
  [ -f "$cluster/PG_VERSION" ] || create_cluster
  cluster="$(cluster_dir)"
  as_pg "$pgbin/pg_ctl" -D "$cluster" -l "$cluster/postgres.log" -w -t 60 start >/dev/null \
    || { tail -n 20 "$cluster/postgres.log" >&2 || true; die "PostgreSQL did not start"; }
  apply_schema "$cluster"

  if [ -z "$server" ]; then
    server="$root/build/backend/localbase/localbase"
    [ -x "$server" ] || "$root/scripts/build.sh" --target localbase >&2
  fi
  [ -x "$server" ] || die "no localbase binary at $server"

  args=(--db "host=$cluster port=$(pg_port_of "$cluster") dbname=postgres user=authenticator"
        --jwt-secret-file "$data/jwt_secret" --port-file "$data/server.port")
  [ -n "$port" ] && args+=(--port "$port")
  [ "$test_mode" -eq 1 ] && args+=(--test-mode --bcrypt-cost 4)
  [ "$confirm" -eq 1 ] && args+=(--require-email-confirmation)
  rm -f "$data/server.port"
  # Detached, with no inherited descriptors, so a caller waiting on our output (ctest)
  # is not held by the server.
  setsid "$server" "${args[@]}" </dev/null >>"$data/server.log" 2>&1 &
  pid=$!
  echo "$pid" > "$data/server.pid"

  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || { tail -n 20 "$data/server.log" >&2; stop_all; die "the server exited"; }
    if [ -s "$data/server.port" ]; then
      p="$(cat "$data/server.port")"
      if curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$p/health"; then
        url="http://127.0.0.1:$p"
        break
      fi
    fi
    sleep 0.1
  done
  [ -n "${url:-}" ] || { tail -n 20 "$data/server.log" >&2; stop_all; die "the server did not answer"; }

  key="$("$server" --print-anon-key --jwt-secret-file "$data/jwt_secret")"
  local content="SUPABASE_URL=$url
SUPABASE_KEY=$key"
  write_env "$data/env" "$content"
  [ -n "$env_file" ] && write_env "$env_file" "$content"
  printf '%s\n' "$content"
}

case "$cmd" in
  start) start ;;
  stop) stop_all ;;
  env)
    server_pid >/dev/null && [ -f "$data/env" ] || die "not running (data folder $data)"
    cat "$data/env" ;;
  *) die "usage: $0 start|stop|env --data <dir> [options]" ;;
esac
