#!/usr/bin/env bash
# A print server of our own for the tests and for trying the program: a CUPS
# scheduler in FOLDER (its settings, spool and socket there, never the
# system's), with one printer, "PropfeePDF", the default, whose jobs are
# written as PDF into FOLDER/out/printed.pdf (each job replaces the last).
# A program reaches it, and no other printer, with CUPS_SERVER=FOLDER/cups.sock.
#   scripts/printserver.sh start FOLDER [PID]   # prints CUPS_SERVER=…; the scheduler's id is in FOLDER/cupsd.pid
#   scripts/printserver.sh stop FOLDER
# With PID (a test program's), the server stops by itself within a second
# or two of that process's end, however it ended.
# Packages: scripts/install-deps.sh (cups-daemon, cups-client,
# cups-filters-core-drivers). Works for root (the filters run as lp) and for
# another user (they run as that user). Every wait is bounded.
#
# AppArmor: Debian 12 enforces a profile for the scheduler
# (/etc/apparmor.d/usr.sbin.cupsd) that allows it only its own system
# folders (/etc/cups, /var/spool/cups, /var/cache/cups, /run/cups, …), not
# FOLDER. That profile attaches by the program's path: its name is the path
# /usr/sbin/cupsd, with no other attachment and no glob. So the scheduler is
# started from a copy of that binary in FOLDER/bin, a path no profile names:
# it runs unconfined, with the rights of the user who starts it, as the
# system's own scheduler is never touched. What the host needs: the packages
# above, and FOLDER on a file system that allows running programs (not
# mounted noexec; the script says so when it is).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
printer=PropfeePDF

usage() { echo "usage: $0 start FOLDER [PID] | stop FOLDER" >&2; exit 2; }
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
action=$1
owner=${3:-}
[ "$action" = start ] && mkdir -p "$2"
[ -d "$2" ] || exit 0 # nothing to stop
folder="$(cd "$2" && pwd)"
socket="$folder/cups.sock"
pidfile="$folder/cupsd.pid"

# The scheduler of this folder, if it runs: its id, else nothing.
running_pid() {
  local pid
  pid=$(cat "$pidfile" 2>/dev/null || true)
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 0
  # the id may have gone to another process since
  if tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$folder/etc/cupsd.conf"; then
    echo "$pid"
  fi
}

stop() {
  local pid
  pid=$(running_pid)
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { rm -f "$pidfile"; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  rm -f "$pidfile"
}

start() {
  PATH="$PATH:/usr/sbin:/sbin" # the scheduler lies there, outside many users' PATH
  for tool in cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
  done
  [ -x /usr/lib/cups/filter/pdftopdf ] || { echo "pdftopdf is missing: run scripts/install-deps.sh" >&2; exit 1; }
  # a socket's path holds at most 107 bytes
  [ ${#socket} -le 100 ] || { echo "folder path too long for a socket: $socket" >&2; exit 1; }
  stop
  if findmnt -no OPTIONS --target "$folder" 2>/dev/null | tr ',' '\n' | grep -qx noexec; then
    echo "$folder is on a file system mounted noexec: the scheduler's copy cannot run there; choose another FOLDER" >&2
    exit 1
  fi
  mkdir -p "$folder"/{bin,etc,spool,cache,state,tmp,log,out}
  # the scheduler from a path that AppArmor's cupsd profile does not attach to
  local scheduler="$folder/bin/cupsd"
  cp "$(command -v cupsd)" "$scheduler"
  chmod 755 "$folder/bin" "$scheduler"
  # the filters read the printer's description and write their temporaries
  chmod 755 "$folder" "$folder/etc" "$folder/out"
  chmod 1777 "$folder/tmp"
  rm -f "$socket" "$folder/out/printed.pdf"
  {
    echo "ServerRoot $folder/etc"
    echo "RequestRoot $folder/spool"
    echo "TempDir $folder/tmp"
    echo "CacheDir $folder/cache"
    echo "StateDir $folder/state"
    echo "AccessLog $folder/log/access_log"
    echo "ErrorLog $folder/log/error_log"
    echo "PageLog $folder/log/page_log"
    echo "Printcap $folder/printcap"
    echo "FileDevice Yes"
    echo "SystemGroup $(id -gn)"
  } >"$folder/etc/cups-files.conf"
  cat >"$folder/etc/cupsd.conf" <<EOF
Listen $socket
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  "$scheduler" -f -c "$folder/etc/cupsd.conf" -s "$folder/etc/cups-files.conf" \
    </dev/null >"$folder/log/cupsd.out" 2>&1 &
  echo $! >"$pidfile"
  export CUPS_SERVER="$socket"
  local up=""
  for _ in $(seq 100); do
    if [ -S "$socket" ] && timeout 5 lpstat -r 2>/dev/null | grep -q "is running"; then
      up=yes
      break
    fi
    [ -n "$(running_pid)" ] || break
    sleep 0.1
  done
  if [ -z "$up" ]; then
    echo "the print server did not start:" >&2
    cat "$folder/log/cupsd.out" "$folder/log/error_log" >&2 2>/dev/null || true
    stop
    exit 1
  fi
  if ! timeout 20 lpadmin -p "$printer" -E -v "file://$folder/out/printed.pdf" -P "$here/printserver-pdf.ppd" \
         -D "PDF" -o printer-is-shared=false 2>"$folder/log/lpadmin.err" ||
     ! timeout 20 lpadmin -d "$printer" 2>>"$folder/log/lpadmin.err"; then
    echo "the printer could not be added:" >&2
    cat "$folder/log/lpadmin.err" >&2
    stop
    exit 1
  fi
  if [ -n "$owner" ]; then
    # the server ends with its owner
    (
      while kill -0 "$owner" 2>/dev/null && [ -n "$(running_pid)" ]; do sleep 1; done
      stop
    ) </dev/null >/dev/null 2>&1 &
  fi
  echo "CUPS_SERVER=$socket"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
