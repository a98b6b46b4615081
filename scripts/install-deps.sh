#!/usr/bin/env bash
# Installs every Debian package the program, its tests and its tools need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3
  rsync  # root's suite run copies the tree to the ordinary user that runs it
  lld  # links the sanitizer trees (the suite's) faster than the default linker
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  libxcb1-dev  # the login window asks X11 whether a compositor runs
  libqt6svg6   # SVG icon engine: the ribbon's pictures (shell/main/icons)
  qt6-translations-l10n # Qt's own texts (standard buttons, file dialogs) in Chinese
  # libraries
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libzip-dev libsodium-dev
  libxlsxwriter-dev libpugixml-dev libfreexl-dev libgif-dev
  libtiff-dev zlib1g-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # fonts so that Chinese text renders
  fonts-noto-cjk fonts-wqy-microhei fonts-liberation2
  # tools the tests use to check exported files
  poppler-utils libtiff-tools giflib-tools python3-xlrd python3-openpyxl
  # the backup benchmark compares its archive with zip -6
  zip
  # a real spreadsheet reading the exports back: one headless instance per
  # test program, driven through UNO from python3
  libreoffice-calc-nogui python3-uno
  # test servers for the network helpers (HTTP, SMTP, FTP)
  python3-aiosmtpd python3-pyftpdlib
  # a printer for the print tests: a CUPS scheduler of the tests' own with a
  # PDF printer (scripts/printserver.sh; the system's scheduler is not used)
  cups-daemon cups-client cups-filters-core-drivers
  # where a printer writes (its device) is asked of CUPS before printing
  libcups2-dev
  # a real desktop for the placement tests: a virtual X server, a window manager,
  # and the X tools that read window positions and move the pointer
  xvfb openbox x11-utils xdotool
  # an X clipboard owner the paste tests start and let go (xclip -loops 1)
  xclip
  # Qt's xcb platform plugin needs these at run time
  libxcb-cursor0 libxkbcommon-x11-0
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
