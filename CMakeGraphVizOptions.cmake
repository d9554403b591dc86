# Read by `cmake --graphviz`: the graph shows the project's libraries and
# programs, without the tests and the outside libraries they all share.
set(GRAPHVIZ_GRAPH_NAME "orvale")
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "_tests$" "^test_support$" "^fuzz_" "^bench_" "^make_fuzz_seeds$"
    "^screen_probe$" "^orvale_version$")
