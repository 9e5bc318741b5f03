#!/usr/bin/env bash
# Proves that the README's two commands set everything up on a machine that has nothing:
# makes a minimal Debian 12 in a folder (debootstrap, from this machine's own apt
# sources), clones this checkout into it, and runs, as an ordinary user with sudo,
#
#   scripts/run.sh    (offscreen, quitting once its first window is shown)
#   scripts/test.sh
#
# then reports each step with its time and cleans up the folder and its mounts.
#
#   sudo scripts/check-fresh-machine.sh [--keep] [--work <dir>]
#
# --keep leaves the folder for a look inside (its mounts are still removed); --work puts
# it somewhere other than a new folder under /var/tmp. The checkout's HEAD is what is
# cloned: commit first. Exit status 0 when every step passed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/require.sh
. "$root/scripts/require.sh"

keep=0 work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1; shift ;;
    --work) work="${2:?--work needs a folder}"; shift 2 ;;
    *) echo "usage: $0 [--keep] [--work <dir>]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-machine: run as root (debootstrap and chroot need it)" >&2; exit 2; }

suite=bookworm
user=learner
[ -n "$work" ] || work="$(mktemp -d /var/tmp/trailwright-fresh.XXXXXX)"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
target="$work/debian"
log="$work/check.log"
: > "$log"

results=()
failed=0

# Every process whose root is the new system, then its mounts (deepest first).
cleanup() {
  local pid
  set +e
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$target" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  sleep 0.5
  grep -o " $target[^ ]*" /proc/mounts | sort -r | while read -r m; do umount -l "$m"; done
  [ -f "$log" ] && cp "$log" "$work.log" && echo "check-fresh-machine: the log is $work.log"
  if [ "$keep" -eq 0 ]; then
    rm -rf --one-file-system "$work"
  else
    echo "check-fresh-machine: kept $work"
  fi
}
trap cleanup EXIT

# step NAME COMMAND...: runs it with its output in the log, notes the time and outcome.
step() {
  local name="$1" start end status
  shift
  echo "== $name" | tee -a "$log"
  start=$(date +%s)
  set +e
  "$@" >>"$log" 2>&1
  status=$?
  set -e
  end=$(date +%s)
  if [ "$status" -eq 0 ]; then
    results+=("$(printf 'pass  %5d s  %s' $((end - start)) "$name")")
  else
    results+=("$(printf 'FAIL  %5d s  %s (exit %d)' $((end - start)) "$name" "$status")")
    failed=1
    echo "check-fresh-machine: '$name' failed (exit $status); the last lines of $log:" >&2
    tail -n 40 "$log" >&2
  fi
  return "$status"
}

report() {
  echo
  echo "Fresh machine check ($suite, minbase, as user '$user' with sudo):"
  printf '  %s\n' "${results[@]}"
  [ "$failed" -eq 0 ] && echo "all steps passed" || echo "a step failed: see above"
}

# The first Debian mirror of this machine's own sources, for debootstrap.
debian_mirror() {
  local m
  m="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
        | sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\([^[:space:]]*\)[[:space:]]\+'"$suite"'[[:space:]].*/\2/p' | head -n 1)"
  if [ -z "$m" ]; then
    m="$(for f in /etc/apt/sources.list.d/*.sources; do
           [ -f "$f" ] && awk -v s="$suite" 'BEGIN{RS=""} $0 ~ "Suites:[^\n]*(^|[ \t])" s "([ \t]|$)" {
             if (match($0, /URIs:[ \t]*[^ \t\n]+/)) { u = substr($0, RSTART, RLENGTH); sub(/URIs:[ \t]*/, "", u); print u } }' "$f"
         done | head -n 1)"
  fi
  echo "${m:-http://deb.debian.org/debian}"
}

install_debootstrap() {
  command -v debootstrap >/dev/null 2>&1 && return 0
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
}

make_system() {
  debootstrap --variant=minbase --include=git,ca-certificates,sudo "$suite" "$target" "$(debian_mirror)"
}

# The same package sources as this machine's (its Debian ones), name resolution, no
# service starts inside, the pseudo file systems, and an ordinary user with sudo.
prepare_system() {
  local f
  rm -f "$target/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q 'debian' "$f" && cp "$f" "$target$f"
  done
  for f in /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] && grep -qi 'Acquire::' "$f" && cp "$f" "$target$f"
  done
  cp -L /etc/resolv.conf "$target/etc/resolv.conf"
  # A network that inspects TLS (as this workplace's does) needs its authorities on every
  # machine behind it: this machine's own added ones go along.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$target/usr/local/share/ca-certificates/"
    chroot "$target" update-ca-certificates >/dev/null
  fi
  printf '#!/bin/sh\nexit 101\n' > "$target/usr/sbin/policy-rc.d"
  chmod 755 "$target/usr/sbin/policy-rc.d"
  mount -t proc proc "$target/proc"
  mount --rbind /sys "$target/sys"
  mount --make-rslave "$target/sys"
  mount --rbind /dev "$target/dev"
  mount --make-rslave "$target/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$target/tmp"
  chroot "$target" useradd --create-home --shell /bin/bash "$user"
  printf '%s ALL=(ALL:ALL) NOPASSWD: ALL\n' "$user" > "$target/etc/sudoers.d/$user"
  chmod 440 "$target/etc/sudoers.d/$user"
}

clone_checkout() {
  git clone --quiet --no-hardlinks "$root" "$target/home/$user/trailwright"
  chroot "$target" chown -R "$user:$user" "/home/$user/trailwright"
}

# What the network asks of every machine on it (its proxies, the certificate file Node.js
# must trust), passed on as this machine has it; nothing else of our environment.
network_env() {
  local name
  for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY NODE_EXTRA_CA_CERTS; do
    [ -n "${!name:-}" ] && printf '%s=%s\n' "$name" "${!name}"
  done
  return 0
}

# as_user COMMAND: a login-like shell of the ordinary user in the checkout, with a clean
# environment (a new machine has none of ours).
as_user() {
  local extra=()
  mapfile -t extra < <(network_env)
  chroot "$target" /usr/sbin/runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" \
    LANG=C.UTF-8 PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin TERM=dumb "${extra[@]}" "$@" \
    bash -c 'cd ~/trailwright && '"$CMD"
}

run_app() {
  CMD='scripts/run.sh; status=$?; scripts/localbase.sh stop --data ~/.local/share/trailwright/localbase; exit $status' \
    as_user QT_QPA_PLATFORM=offscreen TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW=1
}

run_tests() {
  CMD='scripts/test.sh' as_user
}

require_program git git
echo "check-fresh-machine: working in $work (log: $log)"
step "install debootstrap on this machine" install_debootstrap \
  && step "make a minimal Debian 12 ($suite, minbase)" make_system \
  && step "prepare it: sources, mounts, user '$user' with sudo" prepare_system \
  && step "clone the checkout (HEAD $(git -C "$root" rev-parse --short HEAD))" clone_checkout \
  && step "scripts/run.sh (offscreen, quits after its first window)" run_app \
  && step "scripts/test.sh" run_tests \
  || true
report
exit "$failed"
