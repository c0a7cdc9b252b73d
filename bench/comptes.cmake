# Accounts: look-up by name and registration of one user, at 100 and 100,000 users.
wiki_bench(bench_comptes SOURCES comptes_bench.cpp LIBS accounts)
