# Shared by the scripts: package installation and step banners.

# The Linux window (Qt 6 Widgets) and the fonts it is laid out for. Without recommends: they
# would bring a platform theme whose native dialogs replace Qt's.
VELMORA_QT_PACKAGES=(qt6-base-dev fonts-dejavu-core fonts-dejavu-extra)
VELMORA_LINUX_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libicu-dev pkg-config
  python3 "${VELMORA_QT_PACKAGES[@]}")

# Installs the Debian packages that are not installed yet.
velmora_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

velmora_step() {
  printf '\n=== %s (%s)\n' "$1" "$(date +%T)"
}
