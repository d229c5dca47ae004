#!/usr/bin/env bash
# The one list of Debian packages that building, testing, benchmarking and
# running Vantu need. Idempotent: it asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang clang-format python3
  # the linker of every build: a quarter of the default linker's CPU time
  lld
  # the shader description language's parser generator
  bison
  libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the Metal device tests' programs are translated from our GLSL with these
  glslang-tools spirv-cross
  # graphics: EGL + OpenGL ES from Mesa (surfaceless, llvmpipe)
  libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0
  # the player's host window: SDL2 (used when a display is there)
  libsdl2-dev
  # managed runtime: Mono, Boehm-GC build
  mono-mcs libmono-2.0-dev libmonoboehm-2.0-dev mono-runtime-boehm
  libmono-corlib4.5-cil libmono-system4.0-cil
  # engine libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev libbox2d-dev
  libglu1-mesa-dev libogg-dev libvorbis-dev libgc-dev libsparsehash-dev
  lzma-dev liblzma-dev nettle-dev uuid-dev fonts-dejavu-core
  # the physics kit layer's backing library
  libbullet-dev
  # the networking kit layer's backing library
  libenet-dev
  # benchmark peers
  libtbb-dev libglm-dev robin-map-dev libicu-dev libpolyclipping-dev
  # the triangle strip builder's peer
  libmeshoptimizer-dev
  # image block decoders and their test fixtures and peers
  libastcenc-dev libsquish-dev libstb-dev
  # movie decoding (the media kit) and its tests' clip encoder
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  # the application bundle's information list
  libplist-dev
  # web requests over libcurl; the tests' local server and certificates
  libcurl4-gnutls-dev libmicrohttpd-dev libgnutls28-dev
  # camera capture through the kernel's V4L2 header
  linux-libc-dev
  # the game's content description, read by the data-folder writer
  nlohmann-json3-dev
  # the GI kit's precompute rays
  libembree-dev
  # the GI bounce benchmark's sparse-matrix peer
  libeigen3-dev
  # the frame checks: OCR of captured frames and the checker's image reading
  tesseract-ocr tesseract-ocr-eng python3-pil
  # windowed runs of the player on a virtual display
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
