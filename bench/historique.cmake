# Revision history: query times at 10 and at 10,000 revisions (and 10 / 1,000,000 recent
# changes), and the size of wiki.db after 10,000 small edits of a 10 KiB article.
find_package(ZLIB REQUIRED)
wiki_bench(bench_historique SOURCES historique_bench.cpp LIBS history ZLIB::ZLIB)
