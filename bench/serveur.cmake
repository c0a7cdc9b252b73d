# The server's performance suite: the reference server, the load generator and the
# micro-benchmarks of the hot pieces. bench/lancer.sh runs them all.
add_executable(bench_reference serveurreference.cpp)
target_link_libraries(bench_reference PRIVATE common Threads::Threads)

add_executable(bench_charge charge.cpp)
target_link_libraries(bench_charge PRIVATE accounts Threads::Threads)

wiki_bench(bench_serveur SOURCES serveur_bench.cpp LIBS server)

add_executable(bench_donnees donnees.cpp)
target_link_libraries(bench_donnees PRIVATE accounts)

# The web gateway's load: signed-in HTTP sessions reading a page (bench/web.sh).
add_executable(bench_chargeweb chargeweb.cpp)
target_link_libraries(bench_chargeweb PRIVATE Threads::Threads)
# bench/boucle.h, the loop shared with bench_charge, is named from the top.
target_include_directories(bench_chargeweb PRIVATE ${PROJECT_SOURCE_DIR})

# wikiweb holding while one address takes all it can (bench/tenue.sh).
add_executable(bench_tenueweb tenueweb.cpp)
target_link_libraries(bench_tenueweb PRIVATE Threads::Threads)

# The server without history and search observers (bench/durabilite.sh): the journal's
# own cost beside the full server's.
add_executable(bench_main_journal_seul ${PROJECT_SOURCE_DIR}/server/main.cpp sansobservateurs.cpp)
target_link_libraries(bench_main_journal_seul PRIVATE server)

# The followers and the identification of bench/suivis.sh.
add_executable(bench_suivis suivis.cpp)
target_link_libraries(bench_suivis PRIVATE store protocol)
target_include_directories(bench_suivis PRIVATE ${PROJECT_SOURCE_DIR})
