# wikiweb's answers through Beast's message types and serializer, beside the same bytes
# built by hand.
wiki_bench(bench_reponses SOURCES reponses_bench.cpp LIBS web)
