# Shared by the scripts: package installation and step banners.

VELMORA_LINUX_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libicu-dev pkg-config)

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
