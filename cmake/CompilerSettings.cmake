# One interface target carries the compiler settings of every brellis target.
add_library(brellis_options INTERFACE)
target_compile_options(brellis_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(brellis_options INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(BRELLIS_SANITIZE)
    target_compile_options(brellis_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(brellis_options INTERFACE -fsanitize=address,undefined)
endif()

if(BRELLIS_TSAN)
    target_compile_options(brellis_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(brellis_options INTERFACE -fsanitize=thread)
endif()

if(BRELLIS_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "BRELLIS_FUZZ needs clang (CXX=clang++-14)")
    endif()
    target_compile_options(brellis_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(brellis_options INTERFACE -fsanitize=address,undefined)
endif()
