# Document tree: path look-up against the number of children, save and restore timing.
wiki_bench(bench_documents SOURCES documents_bench.cpp LIBS documents)
