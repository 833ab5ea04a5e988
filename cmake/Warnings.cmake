# Project-wide compile settings as interface targets, linked by every target we build.
add_library(quorvel_options INTERFACE)
target_compile_options(quorvel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  # Training results must be bit-identical to the plain loops: never contract a*b+c into fma.
  # (The inline exp's explicit fused steps are those of the C library's own exp.)
  -ffp-contract=off)
if(QUORVEL_SANITIZE)
  target_compile_options(quorvel_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quorvel_options INTERFACE -fsanitize=address,undefined)
endif()
