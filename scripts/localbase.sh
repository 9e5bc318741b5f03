#!/usr/bin/env bash
# Runs the local backend: a private PostgreSQL 15 cluster plus the localbase server.
#
#   scripts/localbase.sh start   --data <dir> [--fresh] [--test-mode] [--require-email-confirmation]
#                                [--env-file <file>] [--server <localbase binary>] [--port N]
#                                [--schema <dir with bootstrap.sql and migrations/>]
#   scripts/localbase.sh stop    --data <dir>
#   scripts/localbase.sh env     --data <dir>
#   scripts/localbase.sh destroy --data <dir>
#
# start creates the cluster on first use (--fresh throws an existing one away), applies
# backend/localbase/bootstrap.sql and every new backend/migrations/*.sql in order, starts
# the server on 127.0.0.1 (a free port unless --port is given), waits until it answers
# and prints SUPABASE_URL=... and SUPABASE_KEY=... (also written to --env-file and to
# <dir>/env; in test mode also LOCALBASE_ADMIN_TOKEN=..., the token the /__test endpoints
# require, made anew at every start). The JWT secret is made once per data folder and
# kept in <dir>/jwt_secret. stop ends server and cluster; it succeeds when nothing runs.
# The installed program runs a copy of this script from /usr/lib/trailwright with
# --schema and --server. destroy stops them and deletes the database and the secrets;
# the logs stay.
#
# A failure says in one line what is wrong and what to do, and ends with its status:
#   1  PostgreSQL or the server did not start (the lines of its log that say why follow)
#   2  wrong arguments
#   3  PostgreSQL is not installed, is older than 15, or is not the version the database
#      was made with
#   4  a folder is not writable: the data folder, or the database's folder
#   5  the port given with --port is in use
#   127 a program the script needs is missing (the line names its Debian package)
#
# The database's log (<cluster>/log/postgresql-HH.log) keeps its own events, not the
# statements clients got wrong; it is one file per hour of the day, each overwritten a day
# later.
#
# Where things live: the data folder is owner-only. An ordinary user's cluster is
# <dir>/pg. PostgreSQL refuses to run as root, so as root the cluster runs as the
# `postgres` user, which cannot enter root's folders: the cluster and what the server
# reads then live in /var/lib/trailwright-localbase/<key of the data folder>/, owned by
# `postgres`, and the server runs as `postgres` too. Only the socket goes to a short
# private folder of its own (made at each start) when the cluster's path is too long for
# one. Clusters made by older versions of this script (in /tmp, or in a root's data
# folder) are moved to their lasting place at start.
set -euo pipefail
umask 077

root="$(cd "$(dirname "$0")/.." && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=scripts/require.sh
. "$here/require.sh"
# PostgreSQL 15 where it is installed (the clusters of this project are made with it),
# else the newest version present; LOCALBASE_PGBIN names another folder.
pick_pgbin() {
  local v
  if [ -n "${LOCALBASE_PGBIN:-}" ]; then echo "$LOCALBASE_PGBIN"; return 0; fi
  if [ -x /usr/lib/postgresql/15/bin/initdb ]; then echo /usr/lib/postgresql/15/bin; return 0; fi
  v="$(ls /usr/lib/postgresql 2>/dev/null | sort -n | tail -n 1)"
  echo "/usr/lib/postgresql/${v:-15}/bin"
}
pgbin="$(pick_pgbin)"
state_root=/var/lib/trailwright-localbase

die() { echo "localbase: $*" >&2; exit 1; }
# fail STATUS MESSAGE: the one line that says what is wrong and what to do.
fail() { local status="$1"; shift; echo "localbase: $*" >&2; exit "$status"; }
usage_error() { fail 2 "$*"; }

cmd="${1:-}"
[ -n "$cmd" ] && shift || true
data="" fresh=0 test_mode=0 confirm=0 env_file="" server="" port="" schema=""
while [ $# -gt 0 ]; do
  case "$1" in
    --data) [ $# -ge 2 ] || usage_error "--data needs a folder"; data="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --test-mode) test_mode=1; shift ;;
    --require-email-confirmation) confirm=1; shift ;;
    --env-file) env_file="${2:?--env-file needs a file}"; shift 2 ;;
    --server) server="${2:?--server needs a path}"; shift 2 ;;
    --port) port="${2:?--port needs a number}"; shift 2 ;;
    --schema) schema="${2:?--schema needs a folder}"; shift 2 ;;
    *) usage_error "unknown argument: $1" ;;
  esac
done
[ -n "$data" ] || usage_error "usage: $0 start|stop|env|destroy --data <dir> [options]"
case "$port" in
  ""|[1-9]|[1-9][0-9]|[1-9][0-9][0-9]|[1-9][0-9][0-9][0-9]|[1-9][0-9][0-9][0-9][0-9]) ;;
  *) usage_error "--port takes a number from 1 to 65535, not '$port'" ;;
esac
if [ -n "$schema" ]; then
  bootstrap_sql="$schema/bootstrap.sql" migrations_dir="$schema/migrations"
else
  bootstrap_sql="$root/backend/localbase/bootstrap.sql" migrations_dir="$root/backend/migrations"
fi
# The data folder: ours, writable, owner-only.
if [ -e "$data" ] && [ ! -d "$data" ]; then
  fail 4 "the data folder $data is a file, not a folder: choose another --data folder"
fi
mkdir -p "$data" 2>/dev/null \
  || fail 4 "cannot create the data folder $data (a folder above it is not writable by $(id -un)): choose another --data folder"
data="$(cd "$data" && pwd)"
if [ ! -O "$data" ] && [ "$(id -u)" -ne 0 ]; then
  fail 4 "the data folder $data belongs to another user: choose a folder of your own with --data"
fi
if ! chmod 700 "$data" 2>/dev/null || ! [ -w "$data" ] || ! ( : >"$data/.writable" ) 2>/dev/null; then
  fail 4 "the data folder $data is not writable (a read-only disk?): choose another --data folder"
fi
rm -f "$data/.writable"

is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1

# The folder of what the server and the cluster own: the data folder itself, or for root
# a folder of the postgres user's named after the data folder.
if [ "$is_root" -eq 1 ]; then
  state="$state_root/$(printf '%s' "$data" | sha256sum | cut -c1-16)"
else
  state="$data"
fi
cluster="$state/pg"

# initdb, the postmaster and the server run as the postgres user when we are root, from
# a folder that user may enter (the caller's may be root's own).
as_pg() {
  if [ "$is_root" -eq 1 ]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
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

random_text() {
  head -c "$1" /dev/urandom | base64 -w0 | tr '+/' '-_' | tr -d '='
}

# Whether a process runs (an ended one that nobody has collected yet does not).
running() {
  local state
  state="$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$1/stat" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

server_pid() {
  local pid
  [ -f "$data/server.pid" ] || return 1
  pid="$(cat "$data/server.pid")"
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  # Only a localbase process started for this data folder counts.
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- "--jwt-secret-file $state/jwt_secret" || return 1
  echo "$pid"
}

# Every place a cluster of this data folder may be: its own, and those of older scripts.
known_clusters() {
  echo "$cluster"
  if [ -f "$data/cluster_path" ]; then cat "$data/cluster_path"; fi
  [ "$data/pg" != "$cluster" ] && echo "$data/pg"
  return 0
}

stop_cluster() {
  [ -f "$1/postmaster.pid" ] || return 0
  as_pg "$pgbin/pg_ctl" -D "$1" -m fast -w -t 30 stop >/dev/null 2>&1 \
    || as_pg "$pgbin/pg_ctl" -D "$1" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
}

stop_all() {
  local pid c
  if pid="$(server_pid)"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      running "$pid" || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$data/server.pid" "$state/server.port" "$state/admin_token"
  while read -r c; do
    [ -n "$c" ] && stop_cluster "$c"
  done < <(known_clusters)
  if [ -f "$data/socket_dir" ]; then
    c="$(cat "$data/socket_dir")"
    case "$c" in /tmp/localbase-sock.*) rm -rf "$c" ;; esac
    rm -f "$data/socket_dir"
  fi
}

# Moves a cluster left by an older script (in /tmp, where it is lost at the next boot, or
# in a root's data folder) to its lasting place.
adopt_old_cluster() {
  local c
  [ -f "$cluster/PG_VERSION" ] && { rm -f "$data/cluster_path"; return 0; }
  while read -r c; do
    if [ -n "$c" ] && [ "$c" != "$cluster" ] && [ -f "$c/PG_VERSION" ]; then
      echo "localbase: moving the database from $c to $cluster" >&2
      mkdir -p "$(dirname "$cluster")"
      mv "$c" "$cluster"
      [ "$is_root" -eq 1 ] && chown -R postgres:postgres "$cluster"
      break
    fi
  done < <(known_clusters)
  rm -f "$data/cluster_path"
}

remove_clusters() {
  local c
  while read -r c; do
    [ -n "$c" ] && [ -d "$c" ] && rm -rf "$c"
  done < <(known_clusters)
  rm -f "$data/cluster_path"
}

# root: a test cluster whose data folder is gone (a deleted build folder) is removed, so
# that test runs do not pile clusters up in /var/lib. Anything else is kept.
sweep_orphans() {
  local d owner
  [ "$is_root" -eq 1 ] && [ -d "$state_root" ] || return 0
  for d in "$state_root"/*/; do
    d="${d%/}"
    [ -f "$d/test_cluster" ] && [ -f "$d/data_folder" ] || continue
    owner="$(cat "$d/data_folder")"
    [ -d "$owner" ] && continue
    [ -f "$d/pg/postmaster.pid" ] && continue
    rm -rf "$d"
  done
}

make_state() {
  if [ "$is_root" -eq 1 ]; then
    install -d -o root -g root -m 711 "$state_root"
    install -d -o postgres -g postgres -m 700 "$state"
    if [ -f "$state/data_folder" ] && [ "$(cat "$state/data_folder")" != "$data" ]; then
      die "$state belongs to $(cat "$state/data_folder")"
    fi
    printf '%s\n' "$data" > "$state/data_folder"
  fi
}

create_cluster() {
  local pgport
  pgport="$(free_port)"
  mkdir -p "$cluster"
  chmod 700 "$cluster"
  [ "$is_root" -eq 1 ] && chown postgres:postgres "$cluster"
  as_pg "$pgbin/initdb" -D "$cluster" -U postgres --auth=trust --encoding=UTF8 --locale=C >"$data/initdb.log" 2>&1 \
    || { cat "$data/initdb.log" >&2; die "initdb failed"; }
  # No TCP listener at all: the server reaches the cluster through a socket in an
  # owner-only folder, given at each start.
  as_pg tee -a "$cluster/postgresql.conf" >/dev/null <<CONF

# localbase
listen_addresses = ''
port = $pgport
max_connections = 60
shared_buffers = 32MB
timezone = 'UTC'
log_timezone = 'UTC'
CONF
  if [ "$test_mode" -eq 1 ] && [ "$is_root" -eq 1 ]; then
    : > "$state/test_cluster"
  fi
}

# Settings that are given at each start and so must not stay in the file (older scripts
# wrote them there: a test cluster then kept losing acknowledged writes when it crashed,
# even when later started as a real one).
clean_config() {
  as_pg sed -i -e '/^# throwaway test cluster/d' \
    -e '/^[[:space:]]*\(fsync\|synchronous_commit\|full_page_writes\|unix_socket_directories\)[[:space:]]*=/d' \
    "$cluster/postgresql.conf"
}

# The socket's folder: the cluster's own when its path is short and plain enough for a
# socket address and a connection string, else a private folder made for this start.
socket_dir() {
  local dir
  if [ "${#cluster}" -le 80 ] && [[ "$cluster" =~ ^[A-Za-z0-9._/-]+$ ]]; then
    echo "$cluster"
    return 0
  fi
  dir="$(mktemp -d /tmp/localbase-sock.XXXXXX)"
  [ "$is_root" -eq 1 ] && chown postgres:postgres "$dir"
  printf '%s\n' "$dir" > "$data/socket_dir"
  echo "$dir"
}

psql_run() {
  local sock="$1"; shift
  PGOPTIONS="-c client_min_messages=warning" "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" \
    -p "$(pg_port_of "$cluster")" -U postgres -d postgres "$@"
}

apply_schema() {
  local sock="$1" f name applied
  # Every statement of the bootstrap only adds what is missing: applied at each start,
  # older clusters get what was added to it since.
  psql_run "$sock" -1 -f "$bootstrap_sql" >/dev/null
  for f in "$migrations_dir"/*.sql; do
    [ -e "$f" ] || continue
    name="$(basename "$f")"
    name="${name//\'/\'\'}"
    applied="$(psql_run "$sock" -tA -c "select count(*) from localbase.migrations where name = '$name'")"
    if [ "$applied" = "0" ]; then
      psql_run "$sock" -1 -f "$f" -c "insert into localbase.migrations (name) values ('$name')" >/dev/null
    fi
  done
}

write_env() {
  local target="$1" content="$2"
  mkdir -p "$(dirname "$target")"
  rm -f "$target"
  printf '%s\n' "$content" > "$target"
}

# A file the server reads: owned by the user the server runs as, readable by no one else.
server_file() {
  local target="$1"
  if [ "$is_root" -eq 1 ]; then
    chown postgres:postgres "$target"
  fi
  chmod 600 "$target"
}

# PostgreSQL's major version from its programs, e.g. 15.
pg_major() {
  "$pgbin/postgres" --version 2>/dev/null | sed -n 's/^[^0-9]*\([0-9][0-9]*\).*/\1/p'
}

# PostgreSQL is there, recent enough, and (for a database made before) of its version.
check_postgres() {
  local have made
  if [ ! -x "$pgbin/initdb" ] || [ ! -x "$pgbin/pg_ctl" ] || [ ! -x "$pgbin/postgres" ]; then
    fail 3 "PostgreSQL is not installed (no initdb in $pgbin): install the Debian package postgresql"
  fi
  have="$(pg_major)"
  if [ -z "$have" ] || [ "$have" -lt 15 ]; then
    fail 3 "PostgreSQL ${have:-of an unknown version} in $pgbin is too old: install version 15 or newer (Debian package postgresql)"
  fi
  if [ "$fresh" -eq 0 ] && [ -f "$cluster/PG_VERSION" ]; then
    made="$(cat "$cluster/PG_VERSION")"
    if [ "$made" != "$have" ]; then
      fail 3 "the database in $cluster was made by PostgreSQL $made, but $pgbin is PostgreSQL $have: install postgresql-$made, or start with --fresh for a new, empty database"
    fi
  fi
}

# The port asked for is free (a free one is found otherwise).
check_port() {
  [ -n "$port" ] || return 0
  if port_in_use "$port"; then
    fail 5 "port $port on 127.0.0.1 is in use by another program: choose another --port, or leave --port out to take a free one"
  fi
}

# The database's folder and configuration belong to the user the cluster runs as.
check_cluster_writable() {
  [ -f "$cluster/PG_VERSION" ] || return 0
  if ! as_pg test -w "$cluster" -a -w "$cluster/postgresql.conf"; then
    fail 4 "the database folder $cluster is not writable by $([ "$is_root" -eq 1 ] && echo postgres || id -un): give it back to that user (chown -R), or start with --fresh for a new, empty database"
  fi
}

# The lines a log got since `from` (its size before a start), at most 20.
log_since() {
  local file="$1" from="$2"
  [ -f "$file" ] || return 0
  tail -c +"$((from + 1))" "$file" | tail -n 20
}

size_of() {
  stat -c %s "$1" 2>/dev/null || echo 0
}

start() {
  local url key pid p args sock pgopts server_bin admin_token="" run_server=() log_from pg_log_from
  # A database made with another installed version than the default one runs with its own.
  if [ -z "${LOCALBASE_PGBIN:-}" ] && [ "$fresh" -eq 0 ] && [ -f "$cluster/PG_VERSION" ] &&
     [ -x "/usr/lib/postgresql/$(cat "$cluster/PG_VERSION")/bin/initdb" ]; then
    pgbin="/usr/lib/postgresql/$(cat "$cluster/PG_VERSION")/bin"
  fi
  check_postgres
  require_program curl curl
  stop_all
  check_port
  sweep_orphans
  if [ "$fresh" -eq 1 ]; then
    remove_clusters
    [ "$is_root" -eq 1 ] && rm -rf "$state"
    rm -f "$data/env" "$data/server.log"
  fi
  make_state
  if [ ! -s "$data/jwt_secret" ]; then
    random_text 48 > "$data/jwt_secret"
  fi
  chmod 600 "$data/jwt_secret"
  touch "$data/server.log"
  chmod 600 "$data/server.log"
  [ -f "$data/initdb.log" ] && chmod 600 "$data/initdb.log"

  adopt_old_cluster
  check_cluster_writable
  [ -f "$cluster/PG_VERSION" ] || create_cluster
  clean_config
  sock="$(socket_dir)"
  # The database's own events go to one file per hour of the day, overwritten a day later
  # (postgres.log keeps only what is said before that starts).
  pgopts="-c unix_socket_directories='$sock' -c logging_collector=on -c log_directory=log"
  pgopts+=" -c log_filename=postgresql-%H.log -c log_rotation_age=60 -c log_rotation_size=0"
  pgopts+=" -c log_truncate_on_rotation=on"
  if [ "$test_mode" -eq 1 ]; then
    # A throwaway test cluster does not need durability; given at start, never written.
    pgopts+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  fi
  pg_log_from="$(size_of "$cluster/postgres.log")"
  as_pg "$pgbin/pg_ctl" -D "$cluster" -l "$cluster/postgres.log" -o "$pgopts" -w -t 60 start >/dev/null \
    || { log_since "$cluster/postgres.log" "$pg_log_from" >&2; die "PostgreSQL did not start (its log is $cluster/postgres.log)"; }
  apply_schema "$sock"

  if [ -z "$server" ]; then
    server="$root/build/backend/localbase/localbase"
    [ -x "$server" ] || "$root/scripts/build.sh" --target localbase >&2
  fi
  [ -x "$server" ] || die "no localbase binary at $server"

  if [ "$state" != "$data" ]; then
    cp "$data/jwt_secret" "$state/jwt_secret"
  fi
  server_file "$state/jwt_secret"
  args=(--db "host=$sock port=$(pg_port_of "$cluster") dbname=postgres user=authenticator"
        --jwt-secret-file "$state/jwt_secret" --port-file "$state/server.port")
  [ -n "$port" ] && args+=(--port "$port")
  if [ "$test_mode" -eq 1 ]; then
    admin_token="$(random_text 32)"
    printf '%s\n' "$admin_token" > "$state/admin_token"
    server_file "$state/admin_token"
    args+=(--test-mode --admin-token-file "$state/admin_token" --bcrypt-cost 4)
  fi
  [ "$confirm" -eq 1 ] && args+=(--require-email-confirmation)

  if [ "$is_root" -eq 1 ]; then
    # The server runs as the postgres user, who may not be able to reach a binary kept
    # in root's folders: it then runs a copy kept beside the cluster.
    if ! runuser -u postgres -- test -x "$server"; then
      install -o root -g postgres -m 750 "$server" "$state/localbase"
      server_bin="$state/localbase"
    else
      server_bin="$server"
    fi
    run_server=(setpriv --reuid=postgres --regid=postgres --init-groups --reset-env -- "$server_bin")
  else
    run_server=("$server")
  fi
  # Detached, with no inherited descriptors, so a caller waiting on our output (ctest)
  # is not held by the server.
  log_from="$(size_of "$data/server.log")"
  setsid "${run_server[@]}" "${args[@]}" </dev/null >>"$data/server.log" 2>&1 &
  pid=$!
  echo "$pid" > "$data/server.pid"

  for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
      stop_all
      if log_since "$data/server.log" "$log_from" | grep -q "cannot bind"; then
        fail 5 "port $port on 127.0.0.1 is in use by another program: choose another --port, or leave --port out to take a free one"
      fi
      log_since "$data/server.log" "$log_from" >&2
      die "the server exited (its log is $data/server.log)"
    fi
    if [ -s "$state/server.port" ]; then
      p="$(cat "$state/server.port")"
      if curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$p/health"; then
        url="http://127.0.0.1:$p"
        break
      fi
    fi
    sleep 0.1
  done
  [ -n "${url:-}" ] || { log_since "$data/server.log" "$log_from" >&2; stop_all; die "the server did not answer (its log is $data/server.log)"; }

  key="$("$server" --print-anon-key --jwt-secret-file "$data/jwt_secret")"
  local content="SUPABASE_URL=$url
SUPABASE_KEY=$key"
  [ -n "$admin_token" ] && content+="
LOCALBASE_ADMIN_TOKEN=$admin_token"
  write_env "$data/env" "$content"
  [ -n "$env_file" ] && write_env "$env_file" "$content"
  printf 'SUPABASE_URL=%s\nSUPABASE_KEY=%s\n' "$url" "$key"
}

destroy() {
  stop_all
  remove_clusters
  rm -f "$data/env" "$data/jwt_secret" "$data/server.port" "$data/admin_token"
  [ "$is_root" -eq 1 ] && rm -rf "$state"
  sweep_orphans
}

case "$cmd" in
  start) start ;;
  stop) stop_all ;;
  destroy) destroy ;;
  env)
    server_pid >/dev/null && [ -f "$data/env" ] || die "not running (data folder $data)"
    cat "$data/env" ;;
  *) usage_error "usage: $0 start|stop|env|destroy --data <dir> [options]" ;;
esac
