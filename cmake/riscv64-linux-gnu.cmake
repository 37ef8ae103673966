# Cross-builds the host program for 64-bit RISC-V Linux (riscv64) with Debian's g++-riscv64-linux-
# gnu.
set(ahora_triplet riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
