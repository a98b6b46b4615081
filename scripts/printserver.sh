#!/usr/bin/env bash
# A print server of our own for the tests and for trying the program: a CUPS
# scheduler in FOLDER (its settings, spool and socket there, never the
# system's), with one printer, "PropfeePDF", the default, whose jobs are
# written as PDF into FOLDER/out/printed.pdf (each job replaces the last) by
# a backend of the server's own (printserver-backend.sh, installed as
# "propfee-capture" in FOLDER's own ServerBin): the printer's device is no
# file, which the program refuses. File devices stay off (FileDevice No) unless
# PROPFEE_PRINTSERVER_FILE_DEVICES=yes: a server as an administrator may set it
# up, for the tests that show such printers refused.
# A program reaches it, and no other printer, with CUPS_SERVER=FOLDER/cups.sock.
#   scripts/printserver.sh start FOLDER [PID]   # prints CUPS_SERVER=…
#   scripts/printserver.sh stop FOLDER
# Each start is a new server: what an earlier one of FOLDER left (its jobs,
# its printers, its logs) is gone. With PID (a test program's), the server
# stops by itself within a second or two of that process's end, however it
# ended, and what the script made in FOLDER goes with it.
#
# Side by side: a server is all in its FOLDER (settings, spool, a socket and
# no network port), so servers of different folders, started and stopped by
# any number of processes at once, never touch one another. Starts and stops
# of one FOLDER take turns (a lock in FOLDER, waited for at most 60 s). A
# server is known by its process id AND that process's start time
# (FOLDER/cupsd.pid), never by its command line, so a stop, or the end of a
# PID, stops that server only: never a later server of the same FOLDER, nor
# a process that got its id afterwards.
#
# Every wait is bounded: a start gives up after PROPFEE_PRINTSERVER_WAIT
# seconds (90 by default) for the server to answer and take its printer, a
# stop after 20 (TERM, then KILL). A start that fails says what it saw:
# whether the scheduler still ran or how it ended, what lpstat said, and the
# server's own output and log. Packages: scripts/install-deps.sh (cups-daemon,
# cups-client, cups-filters-core-drivers). Works for root (the filters run as
# lp) and for another user (they run as that user).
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
export LC_ALL=C # the tools' words, which the script reads, in English

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
printer=PropfeePDF
start_wait=${PROPFEE_PRINTSERVER_WAIT:-90}
case ${PROPFEE_PRINTSERVER_FILE_DEVICES:-no} in
  yes) file_device=Yes ;;
  no) file_device=No ;;
  *) echo "PROPFEE_PRINTSERVER_FILE_DEVICES must be yes or no" >&2; exit 2 ;;
esac
[[ $start_wait =~ ^[1-9][0-9]*$ ]] || { echo "PROPFEE_PRINTSERVER_WAIT must be a whole number of seconds" >&2; exit 2; }

usage() { echo "usage: $0 start FOLDER [PID] | stop FOLDER" >&2; exit 2; }
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
action=$1
owner=${3:-}
[ -z "$owner" ] || [[ $owner =~ ^[1-9][0-9]*$ ]] || usage
[ "$action" = start ] && mkdir -p "$2"
[ -d "$2" ] || exit 0 # nothing to stop
folder="$(cd "$2" && pwd)"
socket="$folder/cups.sock"
pidfile="$folder/cupsd.pid"
# what a start makes in FOLDER, and a stop at its owner's end takes away
made=(bin serverbin etc spool cache state tmp log out printcap cups.sock cupsd.pid)

# Microseconds on a clock that a loaded machine does not slow down.
now_us() { local t=${EPOCHREALTIME//[^0-9]/}; echo "$t"; }

# "PID START" of process PID while it lives (START: its start time in clock
# ticks since boot, which tells it from a later process given the same id);
# nothing once it has ended (a zombie has ended).
identity() {
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  read -ra fields <<<"${stat##*) }" # from field 3 (the state) on
  case ${fields[0]} in Z | X | x) return 0 ;; esac
  echo "$1 ${fields[19]}"
}

# Whether the process "PID START" still lives.
alive() { [ -n "$2" ] && [ "$(identity "$1")" = "$1 $2" ]; }

# "PID START" of this folder's server while it lives, else nothing.
server_of_folder() {
  local pid start
  read -r pid start 2>/dev/null <"$pidfile" || return 0
  if alive "$pid" "$start"; then echo "$pid $start"; fi
}

# Waits until the process "PID START" has ended, at most SECONDS seconds.
ended_within() {
  local deadline=$(($(now_us) + $3 * 1000000))
  while alive "$1" "$2"; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Stops the process "PID START" (TERM, then KILL), bounded.
stop_process() {
  kill -TERM "$1" 2>/dev/null || true
  ended_within "$1" "$2" 10 && return 0
  kill -KILL "$1" 2>/dev/null || true
  ended_within "$1" "$2" 10 && return 0
  echo "the print server (process $1) did not end within 20 s of TERM and KILL" >&2
  return 1
}

# Holds this folder's lock on descriptor 9, waiting at most SECONDS (60 by
# default); every process started while it is held gets 9>&- so that none
# keeps it.
lock_folder() {
  local wait=${1:-60}
  exec 9>>"$folder/.lock"
  flock -w "$wait" 9 || { echo "$folder is held by another start or stop of its print server for over $wait s" >&2; exit 1; }
}

stop() {
  local server
  server=$(server_of_folder)
  if [ -n "$server" ]; then
    # shellcheck disable=SC2086 # "PID START"
    stop_process $server
  fi
  rm -f "$pidfile"
}

# A file's text for a failure report: its name and its lines, or why not.
show_file() {
  if [ ! -e "$1" ]; then
    echo "--- $1: (none)"
  elif [ ! -s "$1" ]; then
    echo "--- $1: (empty)"
  else
    echo "--- $1:"
    tail -n 60 "$1"
  fi
}

# Run at the end of the start script's owner PID: the server "PID START"
# stops with it, unless it ended first. Polls once a second.
watch_owner() {
  local owner=$1 owner_start=$2 pid=$3 start=$4
  while alive "$owner" "$owner_start" && alive "$pid" "$start"; do sleep 1; done
  alive "$pid" "$start" || return 0
  lock_folder $((start_wait + 120)) # a start of this folder holds it no longer
  # a later start of this folder stops this server first: it lives, so the
  # folder is still this server's
  alive "$pid" "$start" || return 0
  stop_process "$pid" "$start" || return 0
  (cd "$folder" && rm -rf -- "${made[@]}" .lock)
  rmdir -- "$folder" 2>/dev/null || true
}

start() {
  PATH="$PATH:/usr/sbin:/sbin" # the scheduler lies there, outside many users' PATH
  for tool in cupsd lpadmin lpstat flock; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
  done
  [ -x /usr/lib/cups/filter/pdftopdf ] || { echo "pdftopdf is missing: run scripts/install-deps.sh" >&2; exit 1; }
  # a socket's path holds at most 107 bytes
  [ ${#socket} -le 100 ] || { echo "folder path too long for a socket: $socket" >&2; exit 1; }
  local owner_start=""
  if [ -n "$owner" ]; then
    owner_start=$(identity "$owner")
    owner_start=${owner_start#* }
    [ -n "$owner_start" ] || { echo "process $owner (the server's owner) is not running" >&2; exit 1; }
  fi
  lock_folder
  stop
  if findmnt -no OPTIONS --target "$folder" 2>/dev/null | tr ',' '\n' | grep -qx noexec; then
    echo "$folder is on a file system mounted noexec: the scheduler's copy cannot run there; choose another FOLDER" >&2
    exit 1
  fi
  # a new server: nothing of an earlier one's (jobs, printers, logs)
  (cd "$folder" && rm -rf -- "${made[@]}")
  mkdir -p "$folder"/{bin,etc,spool,cache,state,tmp,log,out,serverbin/backend}
  # the server's own programs: the system's, with a backend folder of its
  # own that adds the capturing backend (the scheduler runs a backend of
  # mode 0755 as the filters' user: it and the folder it writes are theirs)
  local part
  for part in /usr/lib/cups/*; do
    [ "$(basename "$part")" = backend ] || ln -s "$part" "$folder/serverbin/$(basename "$part")"
  done
  for part in /usr/lib/cups/backend/*; do
    [ -e "$part" ] && ln -s "$part" "$folder/serverbin/backend/$(basename "$part")"
  done
  cp "$here/printserver-backend.sh" "$folder/serverbin/backend/propfee-capture.new"
  chmod 755 "$folder/serverbin" "$folder/serverbin/backend" "$folder/serverbin/backend/propfee-capture.new"
  mv -f "$folder/serverbin/backend/propfee-capture.new" "$folder/serverbin/backend/propfee-capture"
  # the scheduler from a path that AppArmor's cupsd profile does not attach to
  local scheduler="$folder/bin/cupsd"
  cp "$(command -v cupsd)" "$scheduler.new"
  chmod 755 "$folder/bin" "$scheduler.new"
  mv -f "$scheduler.new" "$scheduler"
  # the filters read the printer's description and write their temporaries
  chmod 755 "$folder" "$folder/etc"
  chmod 1777 "$folder/out"
  chmod 1777 "$folder/tmp"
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
    echo "ServerBin $folder/serverbin"
    echo "FileDevice $file_device"
    echo "SystemGroup $(id -gn)"
  } >"$folder/etc/cups-files.conf"
  cat >"$folder/etc/cupsd.conf" <<EOF
Listen $socket
LogLevel info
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
  local began pid server_start
  began=$(now_us)
  "$scheduler" -f -c "$folder/etc/cupsd.conf" -s "$folder/etc/cups-files.conf" \
    </dev/null >"$folder/log/cupsd.out" 2>&1 9>&- &
  pid=$!
  # known from the fork on (the start time is the fork's), before the exec
  server_start=$(identity "$pid")
  server_start=${server_start#* }
  echo "$pid $server_start" >"$pidfile.new"
  mv -f "$pidfile.new" "$pidfile"
  if [ -n "$owner" ] && [ -n "$server_start" ]; then
    # from now on the server ends with its owner, even if this script is cut short
    watch_owner "$owner" "$owner_start" "$pid" "$server_start" </dev/null >/dev/null 2>&1 9>&- &
  fi
  export CUPS_SERVER="$socket"
  local deadline=$((began + start_wait * 1000000)) said="" up="" left
  while :; do
    left=$(((deadline - $(now_us)) / 1000000))
    if [ -S "$socket" ]; then
      said=$(timeout "$((left < 5 ? (left < 1 ? 1 : left) : 5))" lpstat -r 2>&1 9>&-) || true
      if [ "$said" = "scheduler is running" ]; then up=yes; break; fi
    fi
    alive "$pid" "$server_start" || break
    [ "$(now_us)" -lt "$deadline" ] || break
    sleep 0.05
  done
  if [ -z "$up" ]; then
    local waited=$((($(now_us) - began) / 100000)) how status
    if alive "$pid" "$server_start"; then
      how="still ran but did not answer"
      stop_process "$pid" "$server_start" || true
    else
      status=0
      wait "$pid" 2>/dev/null || status=$?
      how="ended with status $status"
    fi
    {
      echo "the print server did not start: after $((waited / 10)).$((waited % 10)) s (at most $start_wait s) the scheduler (process $pid) $how"
      if [ -S "$socket" ]; then echo "lpstat -r said: ${said:-(nothing)}"; else echo "its socket $socket was not there"; fi
      show_file "$folder/log/cupsd.out"
      show_file "$folder/log/error_log"
    } >&2
    rm -f "$pidfile"
    exit 1
  fi
  left=$(((deadline - $(now_us)) / 1000000))
  [ "$left" -ge 10 ] || left=10
  if ! timeout "$left" lpadmin -p "$printer" -E -v "propfee-capture://$folder/out/printed.pdf" -P "$here/printserver-pdf.ppd" \
         -D "PDF" -o printer-is-shared=false 2>"$folder/log/lpadmin.err" 9>&- ||
     ! timeout "$left" lpadmin -d "$printer" 2>>"$folder/log/lpadmin.err" 9>&-; then
    {
      echo "the printer could not be added (at most $left s for each step):"
      show_file "$folder/log/lpadmin.err"
      show_file "$folder/log/error_log"
    } >&2
    stop
    exit 1
  fi
  echo "CUPS_SERVER=$socket"
}

case "$action" in
  start) start ;;
  stop) lock_folder; stop ;;
  *) usage ;;
esac
