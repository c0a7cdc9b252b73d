#!/usr/bin/env python3
# The history commands through the real server, answer time per request (median, the
# client's clock): historique, catRevision and diff of an article of 10 and of 10,000
# revisions (a 10 KiB text, one line changed per mdArt edit), and modifications (10 lines)
# with 10 and with 1,000,000 recorded changes (the latter added straight to the table of
# the stopped server's wiki.db). The 10,000 edits take some 8 minutes: each is committed
# with a disk sync before its reply (REVISIONS=N for fewer).
#
#   bench/historique_serveur.py MAIN        (MAIN: the server program, e.g. build-bench/server/main)
#
# It re-runs itself under `unshare -r -n -i` (loopback only; it refuses to run if any
# other interface is there) in a temporary directory removed at the end.
import hashlib, os, shutil, socket, sqlite3, subprocess, sys, tempfile, time, struct

if os.environ.get('WIKI_BENCH_ISOLE') != '1':
    os.environ['WIKI_BENCH_ISOLE'] = '1'
    travail = tempfile.mkdtemp(prefix='wiki-historique.')
    try:
        sys.exit(subprocess.call(['unshare', '-r', '-n', '-i', sys.executable, __file__,
                                  os.path.abspath(sys.argv[1]), travail]))
    finally:
        shutil.rmtree(travail, ignore_errors=True)

subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
if any(': lo:' not in l for l in subprocess.run(['ip', '-o', 'link', 'show'], capture_output=True,
                                                text=True).stdout.splitlines()):
    sys.exit('refusing to run: this namespace has an interface other than lo')
MAIN, TRAVAIL = sys.argv[1], sys.argv[2]

def digest(pw):
    h = hashlib.sha1(pw.encode()).digest()
    return ''.join('%x' % w for w in struct.unpack('>5I', h))

class C:
    def __init__(self):
        self.s = socket.create_connection(('127.0.0.1', 12241))
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    def send(self, t):
        self.s.sendall(t if isinstance(t, bytes) else t.encode())
    def recv(self):
        return self.s.recv(1 << 20)
    def req(self, t):
        self.send(t); return self.recv()
    def lire(self, t):
        n = self.req(t)
        if not n.isdigit():
            return n
        n = int(n); self.send('ok'); b = b''
        while len(b) < n:
            b += self.recv()
        return b
    def upload(self, texte):
        b = texte.encode()
        self.send(str(len(b)).encode() + b'\0' * (1024 - len(str(len(b)))))
        time.sleep(0.001)
        for i in range(0, len(b), 1000):
            self.send(b[i:i + 1000])

def demarrer(d):
    os.makedirs(d + '/Utilisateur', exist_ok=True)
    open(d + '/parametres', 'w').write('adresse_diffusion=127.255.255.255\n')
    subprocess.run(['cp', MAIN, d + '/main'])
    p = subprocess.Popen(['setsid', './main'], cwd=d, stdin=subprocess.PIPE,
                         stdout=open(d + '/console.log', 'w'), stderr=subprocess.DEVNULL)
    if not os.path.exists(d + '/infos_serveur'):
        p.stdin.write(b'admin\nsecret\nutilisateurs\nBannis\n'); p.stdin.flush()
    for _ in range(3000):
        try:
            if 'Il est accessible' in open(d + '/console.log', errors='ignore').read():
                break
        except OSError:
            pass
        time.sleep(0.01)
    return p

def arreter(p):
    os.killpg(p.pid, 9); p.wait()

base = ''.join('ligne %d : le texte de l article, %s\n' % (i, 'x' * 30) for i in range(160))

def edition(c, n):
    c.send('12 mdArt#root#a#a')
    r = c.recv()
    while not r.startswith(b'#t'):
        r += c.recv()
    longueur = r[2:]
    while not longueur:
        longueur = c.recv()
    n0 = int(longueur); c.send('ok'); b = b''
    while len(b) < n0:
        b += c.recv()
    t = base.replace('ligne %d ' % (n % 160), 'modif %d ' % n, 1)
    c.upload(t)
    return c.recv()

def mediane(f, n):
    f(); m = []
    for _ in range(n):
        t0 = time.perf_counter(); f(); m.append(time.perf_counter() - t0)
    m.sort(); return m[len(m) // 2] * 1e6

resultats = {}
GRAND = int(os.environ.get('REVISIONS', '10000'))  # a smaller run: REVISIONS=200
for revisions in (10, GRAND):
    d = '%s/r%d' % (TRAVAIL, revisions)
    p = demarrer(d)
    c = C()
    assert c.req('01#alice#' + digest('pw')).startswith(b't')
    c.send('11#mkArt#root#a'); assert c.recv() == b'#t'
    c.upload(base); c.recv()
    t0 = time.time()
    for i in range(2, revisions + 1):
        edition(c, i)
        if i % 1000 == 0:
            print('  %d edits, %.0f s' % (i, time.time() - t0), flush=True)
    remplissage = time.time() - t0
    h = mediane(lambda: c.lire('35#historique#root#a'), 50 if revisions > 10 else 200)
    cr = mediane(lambda: c.lire('36#catRevision#root#a#%d' % (revisions // 2)), 200)
    df = mediane(lambda: c.lire('37#diff#root#a#%d#%d' % (revisions - 1, revisions)), 200)
    m = mediane(lambda: c.lire('39#modifications#10'), 200)
    resultats[revisions] = (h, cr, df, m, remplissage)
    print('%d revisions (%.0f s to make): historique %.0f us, catRevision %.0f us, diff %.0f us, modifications(10) %.0f us'
          % (revisions, remplissage, h, cr, df, m), flush=True)
    c.s.close(); arreter(p)

# 1,000,000 recent changes: rows added to the history table of a stopped server's wiki.db.
d = '%s/r10' % TRAVAIL
db = sqlite3.connect(d + '/wiki.db')
noeud = db.execute("SELECT noeud FROM historique_modifications LIMIT 1").fetchone()[0]
debut = int(time.time()) - 3600
db.executemany("INSERT INTO historique_modifications(date, auteur, action, chemin, noeud) VALUES(?,?,?,?,?)",
               ((debut + i // 1000, 'alice', 'droits', 'root/a', noeud) for i in range(1000000)))
db.commit(); db.close()
p = demarrer(d)
c = C()
assert c.req('00#alice#' + digest('pw')).startswith(b't')
m1 = mediane(lambda: c.lire('39#modifications#10'), 200)
print('modifications(10) at 1,000,000 changes: %.0f us (at 10: %.0f us, ratio %.2f)' % (m1, resultats[10][3], m1 / resultats[10][3]))
r = resultats
print('ratios %d/10: historique %.2f (per line %.2f), catRevision %.2f, diff %.2f'
      % (GRAND, r[GRAND][0] / r[10][0], (r[GRAND][0] / GRAND) / (r[10][0] / 10), r[GRAND][1] / r[10][1],
         r[GRAND][2] / r[10][2]))
c.s.close(); arreter(p)
