# The article renderer: its worst inputs of 100 KiB and an article of 1 MiB with 1,000 links
# between pages.
wiki_bench(bench_markdown SOURCES markdown_bench.cpp LIBS web)
