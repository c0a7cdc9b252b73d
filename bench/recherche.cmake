# The full-text index alone: its build, checks, query latency and edit cost.
add_executable(bench_recherche recherche_bench.cpp)
target_link_libraries(bench_recherche PRIVATE search Threads::Threads)
