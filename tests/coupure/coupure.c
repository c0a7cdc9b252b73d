/* A power cut for tests, preloaded into the server (LD_PRELOAD): it keeps, in a log named
 * by WIKI_COUPURE, what a cut of the power would take back of the files under the working
 * directory: the content of a file as it was at its last fsync (copied aside before the
 * first write after it), and the renames whose directory was not flushed after them.
 * fsync/fdatasync of a file, of a directory, and syncfs/sync mark what they made durable.
 * After a SIGKILL, the test undoes what the log says was not durable (coupure.h). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Descriptors from this number up are passed straight to the real calls: their writes and flushes
   leave nothing in the log. */
#define MAX_FD 8192

/* Held for each log line and each copy set aside. It is not recursive, so code that holds it must
   use the vrai_ pointers: calling write() or open() here would enter the hooks again and block. */
static pthread_mutex_t verrou = PTHREAD_MUTEX_INITIALIZER;
static char racine[1024];
static char journal[1024];
static int journalFd = -1;
/* The process that opened journalFd. After a fork the pid differs, and the child opens the log for
   itself. */
static pid_t journalPid = 0;
/* Numbers the copies. A forked child goes on from the same count, so the pid is also part of each
   copy's name. */
static unsigned long copies = 0;
/* Absolute path of each followed descriptor, owned here, or NULL when the descriptor is not
   followed. The two tables below mean something only where this one is not NULL. */
static char* chemins[MAX_FD];
static char images[MAX_FD]; /* 1: the image before the unsynced writes is kept */
static char repertoires[MAX_FD];

static int (*vrai_open)(const char*, int, ...);
static int (*vrai_openat)(int, const char*, int, ...);
static ssize_t (*vrai_write)(int, const void*, size_t);
static ssize_t (*vrai_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*vrai_pwrite64)(int, const void*, size_t, off_t);
static ssize_t (*vrai_writev)(int, const struct iovec*, int);
static int (*vrai_ftruncate)(int, off_t);
static int (*vrai_fsync)(int);
static int (*vrai_fdatasync)(int);
static int (*vrai_close)(int);
static int (*vrai_rename)(const char*, const char*);
static int (*vrai_renameat)(int, const char*, int, const char*);
static int (*vrai_renameat2)(int, const char*, int, const char*, unsigned);
static int (*vrai_syncfs)(int);
static void (*vrai_sync)(void);

/* Finds the next definition of each function, which the hooks below hide. The root is the working
   directory at load time; a later chdir does not move it. Without WIKI_COUPURE the journal name
   stays empty and the hooks only pass calls through. */
__attribute__((constructor)) static void initialiser(void) {
  vrai_open = dlsym(RTLD_NEXT, "open");
  vrai_openat = dlsym(RTLD_NEXT, "openat");
  vrai_write = dlsym(RTLD_NEXT, "write");
  vrai_pwrite = dlsym(RTLD_NEXT, "pwrite");
  vrai_pwrite64 = dlsym(RTLD_NEXT, "pwrite64");
  vrai_writev = dlsym(RTLD_NEXT, "writev");
  vrai_ftruncate = dlsym(RTLD_NEXT, "ftruncate");
  vrai_fsync = dlsym(RTLD_NEXT, "fsync");
  vrai_fdatasync = dlsym(RTLD_NEXT, "fdatasync");
  vrai_close = dlsym(RTLD_NEXT, "close");
  vrai_rename = dlsym(RTLD_NEXT, "rename");
  vrai_renameat = dlsym(RTLD_NEXT, "renameat");
  vrai_renameat2 = dlsym(RTLD_NEXT, "renameat2");
  vrai_syncfs = dlsym(RTLD_NEXT, "syncfs");
  vrai_sync = dlsym(RTLD_NEXT, "sync");
  const char* j = getenv("WIKI_COUPURE");
  if (j != NULL) snprintf(journal, sizeof journal, "%s", j);
  if (getcwd(racine, sizeof racine) == NULL) racine[0] = 0;
}

static int actif(void) { return journal[0] != 0 && racine[0] != 0; }

/* Appends one line, with verrou held by the caller. The line and its newline go in a single write
   on an O_APPEND descriptor, so that lines from several processes do not mix. */
static void consigner(const char* format, ...) {
  if (journalFd < 0 || journalPid != getpid()) {
    journalFd = vrai_open(journal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    journalPid = getpid();
  }
  char ligne[16384];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(ligne, sizeof ligne - 1, format, args);
  va_end(args);
  if (n < 0) return;
  /* vsnprintf returns the length it wanted, not the one it wrote: a longer text is cut to 16382
     bytes, which leaves room for the newline. */
  if (n > (int)sizeof ligne - 2) n = (int)sizeof ligne - 2;
  ligne[n] = '\n';
  vrai_write(journalFd, ligne, (size_t)n + 1);
}

/* The absolute path of `chemin` (relative to `dir`), or 0 when it is not under racine. */
static int absolu(int dir, const char* chemin, char* sortie, size_t taille) {
  if (chemin[0] == '/') {
    snprintf(sortie, taille, "%s", chemin);
  } else if (dir == AT_FDCWD) {
    char cwd[2048];
    if (getcwd(cwd, sizeof cwd) == NULL) return 0;
    /* A relative path is resolved against the directory of the moment, which may differ from
       racine after a chdir. */
    snprintf(sortie, taille, "%s/%s", cwd, chemin);
  } else if (dir >= 0 && dir < MAX_FD && chemins[dir] != NULL) {
    /* A path relative to a directory descriptor can be followed only if that directory was itself
       opened through the hooks and is followed. */
    snprintf(sortie, taille, "%s/%s", chemins[dir], chemin);
  } else {
    return 0;
  }
  /* "a/./b" is "a/b", "a/." is "a": one name per file in the log. */
  char* point;
  while ((point = strstr(sortie, "/./")) != NULL) memmove(point, point + 2, strlen(point + 2) + 1);
  const size_t longueur = strlen(sortie);
  if (longueur >= 2 && strcmp(sortie + longueur - 2, "/.") == 0) sortie[longueur - 2] = 0;
  const size_t n = strlen(racine);
  /* The character after the prefix must end the component: with racine /tmp/t, /tmp/t/x is
     followed but /tmp/t2/x is not. Paths with a component beginning with "coupure." are left out
     as well. */
  return strncmp(sortie, racine, n) == 0 && (sortie[n] == '/' || sortie[n] == 0) &&
         strstr(sortie, "/coupure.") == NULL;
}

/* Copies the file aside and logs its image; "-" when it does not exist. */
static void garderImage(const char* chemin) {
  char copie[4096] = "-";
  const int source = vrai_open(chemin, O_RDONLY | O_CLOEXEC);
  if (source >= 0) {
    snprintf(copie, sizeof copie, "%s.d/%lu.%d", journal, copies++, (int)getpid());
    const int cible = vrai_open(copie, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char tampon[65536];
    ssize_t lus;
    while (cible >= 0 && (lus = read(source, tampon, sizeof tampon)) > 0) vrai_write(cible, tampon, (size_t)lus);
    if (cible >= 0) vrai_close(cible);
    vrai_close(source);
  }
  /* Logged after the copy is made and before the caller changes the file, so a kill in between
     leaves an image equal to the current content. */
  consigner("F\t%s\t%s", chemin, copie);
}

/* Runs before each call that changes content. Only the first change since the last flush makes a
   copy: write, write, fsync, write gives two images. Sockets, pipes and files outside racine have
   no path in the table and are skipped. */
static void avantEcriture(int fd) {
  if (!actif() || fd < 0 || fd >= MAX_FD) return;
  pthread_mutex_lock(&verrou);
  if (chemins[fd] != NULL && !repertoires[fd] && !images[fd]) {
    garderImage(chemins[fd]);
    images[fd] = 1;
  }
  pthread_mutex_unlock(&verrou);
}

/* Records what a new descriptor refers to and returns it unchanged, failures included. `existait`
   must be measured before the opening, since afterwards a created file looks like an old one. */
static int apresOuverture(int fd, int dir, const char* chemin, int drapeaux, int existait) {
  if (fd < 0 || fd >= MAX_FD || !actif()) return fd;
  char complet[4096];
  pthread_mutex_lock(&verrou);
  /* A number can come back without close() above having seen it go, for instance when a library
     closes it internally; the stale path is freed here. */
  free(chemins[fd]);
  chemins[fd] = NULL;
  if (absolu(dir, chemin, complet, sizeof complet)) {
    struct stat st;
    chemins[fd] = strdup(complet);
    repertoires[fd] = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    images[fd] = 0;
    if (!existait && (drapeaux & O_CREAT)) {
      consigner("F\t%s\t-", complet);
      /* The "-" line already says that the file was absent. Without this mark the first write
         would log the new empty file as its earlier image. */
      images[fd] = 1;
    }
  }
  pthread_mutex_unlock(&verrou);
  return fd;
}

/* Must run before the real open, because O_TRUNC destroys the content that has to be kept. For a
   path that is not followed, existait stays 1, so the file is never taken for a new one. */
static void avantTroncature(int dir, const char* chemin, int drapeaux, int* existait) {
  struct stat st;
  char complet[4096];
  *existait = 1;
  if (!actif() || !absolu(dir, chemin, complet, sizeof complet)) return;
  *existait = stat(complet, &st) == 0;
  if (*existait && (drapeaux & O_TRUNC) && (drapeaux & (O_WRONLY | O_RDWR))) {
    pthread_mutex_lock(&verrou);
    garderImage(complet);
    pthread_mutex_unlock(&verrou);
  }
}

int open(const char* chemin, int drapeaux, ...) {
  mode_t mode = 0;
  if (drapeaux & (O_CREAT | O_TMPFILE)) {
    va_list a;
    va_start(a, drapeaux);
    mode = va_arg(a, mode_t);
    va_end(a);
  }
  int existait;
  avantTroncature(AT_FDCWD, chemin, drapeaux, &existait);
  const int fd = vrai_open(chemin, drapeaux, mode);
  const int r = apresOuverture(fd, AT_FDCWD, chemin, drapeaux, existait);
  /* apresOuverture has just reset the mark, but the image was taken before the truncation. Without
     setting it again, the first write would keep the emptied file as an image. */
  if (fd >= 0 && fd < MAX_FD && (drapeaux & O_TRUNC) && existait) images[fd] = 1;
  return r;
}
/* Callers that use the large-file name reach the same hook; otherwise their files would go
   unfollowed. */
int open64(const char* chemin, int drapeaux, ...) __attribute__((alias("open")));

int openat(int dir, const char* chemin, int drapeaux, ...) {
  mode_t mode = 0;
  if (drapeaux & (O_CREAT | O_TMPFILE)) {
    va_list a;
    va_start(a, drapeaux);
    mode = va_arg(a, mode_t);
    va_end(a);
  }
  int existait;
  avantTroncature(dir, chemin, drapeaux, &existait);
  const int fd = vrai_openat(dir, chemin, drapeaux, mode);
  const int r = apresOuverture(fd, dir, chemin, drapeaux, existait);
  if (fd >= 0 && fd < MAX_FD && (drapeaux & O_TRUNC) && existait) images[fd] = 1;
  return r;
}
int openat64(int dir, const char* chemin, int drapeaux, ...) __attribute__((alias("openat")));

ssize_t write(int fd, const void* b, size_t n) {
  /* The order matters here and in the four hooks that follow: after the real call, the copy would
     already hold the new bytes. */
  avantEcriture(fd);
  return vrai_write(fd, b, n);
}
ssize_t pwrite(int fd, const void* b, size_t n, off_t o) {
  avantEcriture(fd);
  return vrai_pwrite(fd, b, n, o);
}
ssize_t pwrite64(int fd, const void* b, size_t n, off_t o) {
  avantEcriture(fd);
  return vrai_pwrite64(fd, b, n, o);
}
ssize_t writev(int fd, const struct iovec* v, int n) {
  avantEcriture(fd);
  return vrai_writev(fd, v, n);
}
int ftruncate(int fd, off_t longueur) {
  avantEcriture(fd);
  return vrai_ftruncate(fd, longueur);
}
int ftruncate64(int fd, off_t longueur) __attribute__((alias("ftruncate")));

/* Called only after a flush that succeeded, since a failed one made nothing durable. "S" marks a
   file's content, "D" a directory and thus the renames made in it. */
static void synchronise(int fd) {
  if (!actif() || fd < 0 || fd >= MAX_FD) return;
  pthread_mutex_lock(&verrou);
  if (chemins[fd] != NULL) {
    consigner(repertoires[fd] ? "D\t%s" : "S\t%s", chemins[fd]);
    /* A flush is the file's, whichever descriptor asked for it: the next write through
     * any of them keeps a new image. */
    for (int i = 0; i < MAX_FD; ++i) {
      if (chemins[i] != NULL && strcmp(chemins[i], chemins[fd]) == 0) images[i] = 0;
    }
  }
  pthread_mutex_unlock(&verrou);
}
int fsync(int fd) {
  const int r = vrai_fsync(fd);
  if (r == 0) synchronise(fd);
  return r;
}
int fdatasync(int fd) {
  const int r = vrai_fdatasync(fd);
  if (r == 0) synchronise(fd);
  return r;
}
int syncfs(int fd) {
  const int r = vrai_syncfs(fd);
  if (r == 0 && actif()) {
    pthread_mutex_lock(&verrou);
    /* "A" carries no path: the flush covers more than one file, so all the images are out of date
       and the next write to any followed file keeps a new one. The descriptor given need not be a
       followed one. */
    consigner("A");
    for (int i = 0; i < MAX_FD; ++i) images[i] = 0;
    pthread_mutex_unlock(&verrou);
  }
  return r;
}
void sync(void) {
  vrai_sync();
  if (!actif()) return;
  pthread_mutex_lock(&verrou);
  consigner("A");
  for (int i = 0; i < MAX_FD; ++i) images[i] = 0;
  pthread_mutex_unlock(&verrou);
}
int close(int fd) {
  if (fd >= 0 && fd < MAX_FD && chemins[fd] != NULL) {
    pthread_mutex_lock(&verrou);
    /* The path goes before the real close. Once the number is free, another thread's open may
       receive it, and clearing afterwards would erase that thread's new path. */
    free(chemins[fd]);
    chemins[fd] = NULL;
    pthread_mutex_unlock(&verrou);
  }
  return vrai_close(fd);
}

/* Keeps the file a rename replaces; logged once the rename succeeded. */
static int avantRenommage(int de, const char* ancien, int vers, const char* nouveau, char* a,
                          char* n, char* copie) {
  /* Both names must be under racine for the rename to be followed. The limit of 4096 is the size
     of the callers' buffers and must change with them. */
  if (!actif() || !absolu(de, ancien, a, 4096) || !absolu(vers, nouveau, n, 4096)) return 0;
  pthread_mutex_lock(&verrou);
  struct stat st;
  strcpy(copie, "-");
  /* The replaced file can no longer be reached by its name after the rename, so it is copied now.
     The copy stays "-" when nothing, or something other than a regular file, has the new name. */
  if (stat(n, &st) == 0 && S_ISREG(st.st_mode)) {
    snprintf(copie, 4096, "%s.d/%lu.%d", journal, copies++, (int)getpid());
    const int source = vrai_open(n, O_RDONLY | O_CLOEXEC);
    const int cible = vrai_open(copie, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char tampon[65536];
    ssize_t lus;
    while (source >= 0 && cible >= 0 && (lus = read(source, tampon, sizeof tampon)) > 0) {
      vrai_write(cible, tampon, (size_t)lus);
    }
    if (source >= 0) vrai_close(source);
    if (cible >= 0) vrai_close(cible);
  }
  pthread_mutex_unlock(&verrou);
  return 1;
}

/* Passes on the result of the real call. After a failed rename no line is written, and the copy
   set aside is simply named by nothing in the log. */
static int apresRenommage(int r, int suivi, const char* a, const char* n, const char* copie) {
  if (r == 0 && suivi) {
    pthread_mutex_lock(&verrou);
    consigner("R\t%s\t%s\t%s", a, n, copie);
    pthread_mutex_unlock(&verrou);
  }
  return r;
}

int rename(const char* ancien, const char* nouveau) {
  char a[4096], n[4096], copie[4096];
  /* A statement of its own, so that the copy is made before the rename, which runs as an argument
     of the next call. When suivi is 0 the three buffers may be unset, and apresRenommage does not
     read them. */
  const int suivi = avantRenommage(AT_FDCWD, ancien, AT_FDCWD, nouveau, a, n, copie);
  return apresRenommage(vrai_rename(ancien, nouveau), suivi, a, n, copie);
}
int renameat(int de, const char* ancien, int vers, const char* nouveau) {
  char a[4096], n[4096], copie[4096];
  const int suivi = avantRenommage(de, ancien, vers, nouveau, a, n, copie);
  return apresRenommage(vrai_renameat(de, ancien, vers, nouveau), suivi, a, n, copie);
}
int renameat2(int de, const char* ancien, int vers, const char* nouveau, unsigned drapeaux) {
  char a[4096], n[4096], copie[4096];
  const int suivi = avantRenommage(de, ancien, vers, nouveau, a, n, copie);
  /* The flags can make the kernel refuse, as RENAME_NOREPLACE does when the target exists; r is
     then -1 and nothing is logged. */
  return apresRenommage(vrai_renameat2(de, ancien, vers, nouveau, drapeaux), suivi, a, n, copie);
}
