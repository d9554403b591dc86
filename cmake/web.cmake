# The web build, compiled by emscripten (emcmake): the programs end through
# an exception, so exceptions are on everywhere. -fwasm-exceptions would be
# smaller, but Debian's binaryen crashes on it together with Asyncify.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
