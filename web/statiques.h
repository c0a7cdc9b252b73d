/*
 * Holds the whole look and client-side behaviour of the pages as two compile-time strings, ready
 * to be sent as they stand. The two raw literals end at their own delimiters, )css" and )js", so
 * quotes and parentheses inside need no escaping. Both strings are tied to the HTML only through
 * ids, classes and data attributes: the C++ compiler checks none of these links, so renaming one
 * in a page means renaming it here too. The script also reads JSON whose keys must match what the
 * server writes, such as the adresse, texte and classe of each link built in web/suivis.cpp.
 */
#pragma once

#include <string_view>

// The style sheet and the script, served from the binary: nothing is loaded from outside.
namespace statiques {

// Order matters where selectors weigh the same, since the later rule wins: .corps-article pre is
// set to pre-wrap first and to pre further down, so code blocks scroll instead of wrapping.
// Likewise #lien-direct is hidden before the media query that shows it at 50rem or less; the other
// way round it would stay hidden. body.avec-direct is a grid with an 18rem live column, which that
// same width limit turns into one column: header, content, live messages. The min-width:0 on main
// lets its column shrink below a wide table, which then scrolls in its own box. CSS comments are
// part of the string.
inline constexpr std::string_view kFeuilleDeStyle = R"css(
*{box-sizing:border-box}
body{margin:0;font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:#1d2430;background:#f6f7f9}
body.avec-direct{display:grid;grid-template-columns:minmax(0,1fr) 18rem;grid-template-areas:"entete entete" "contenu direct"}
#entete{grid-area:entete;display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1rem;padding:.6rem 1rem;background:#23395d;color:#fff}
#entete a{color:#fff;text-decoration:none}
#entete .logo{font-weight:700;font-size:1.2rem}
#menu{display:flex;flex-wrap:wrap;gap:.2rem 1rem;flex:1 1 auto}
#menu a:hover{text-decoration:underline}
#compte{display:flex;align-items:center;gap:.5rem;flex-wrap:wrap;margin-left:auto}
#compte form{margin:0}
#utilisateur{font-weight:600}
.etiquette{opacity:.7;font-size:.85rem}
#groupe{background:#3c5a8a;border-radius:1rem;padding:0 .6rem}
main{grid-area:contenu;padding:1rem 1.5rem;min-width:0}
#direct{grid-area:direct;padding:1rem;background:#fff;border-left:1px solid #dde1e7}
#direct h2{font-size:1rem;margin-top:0}
#nombre-messages{background:#c0392b;color:#fff;border-radius:1rem;padding:0 .5rem;font-size:.85rem}
#messages-direct{list-style:none;padding:0;margin:0 0 .5rem}
.message{padding:.4rem .5rem;margin:.3rem 0;border-radius:.3rem;background:#eef4ff;overflow-wrap:anywhere}
.message.notice{background:#fff5e0}
.avis{padding:.5rem .8rem;border-radius:.3rem;background:#e6f4ea;border:1px solid #b7dfc2}
.avis.erreur{background:#fdecea;border-color:#f5c2bd}
#fil-ariane ol{list-style:none;display:flex;flex-wrap:wrap;padding:0;margin:0 0 .5rem;gap:.3rem}
#fil-ariane li+li:before{content:"/";margin-right:.3rem;color:#889}
#elements{list-style:none;padding:0}
.element{padding:.5rem;border-bottom:1px solid #e3e6ea;display:flex;flex-wrap:wrap;gap:.2rem .6rem;align-items:baseline}
.lien-element:before{content:"";display:inline-block;width:.75em;height:.9em;margin-right:.45em;vertical-align:-.05em;border-radius:2px}
.element.categorie .lien-element:before{background:#e0a800;height:.7em}
.element.article .lien-element:before{border:2px solid #6b7a90}
.genre{color:#667;font-size:.85rem}
.marque{font-size:.8rem;background:#eee;border-radius:.3rem;padding:0 .4rem}
.denonce .marque{background:#fdecea}
.verrouille .marque{background:#fff5e0}
details{width:100%}
details form{display:flex;flex-wrap:wrap;align-items:center;gap:.3rem;margin:.3rem .5rem .3rem 0}
details form button,#compte button,#direct button{margin-top:0}
#compte button{background:#3c5a8a;border-color:#3c5a8a}
form{margin:.6rem 0}
label{display:block;margin:.4rem 0 .1rem}
input,textarea,button{font:inherit}
input:not([type=checkbox]),textarea{width:100%;max-width:40rem;padding:.4rem;border:1px solid #c5cbd3;border-radius:.3rem}
textarea{max-width:none;font-family:ui-monospace,monospace}
button{display:block;padding:.35rem .9rem;border:1px solid #23395d;border-radius:.3rem;background:#23395d;color:#fff;cursor:pointer;margin-top:.3rem}
button.danger{background:#a93226;border-color:#a93226}
button.discret{background:none;color:#667;border-color:#c5cbd3}
.corps-article{background:#fff;padding:1rem 1.5rem;border-radius:.4rem;border:1px solid #e3e6ea;overflow-wrap:anywhere}
.corps-article pre,#texte-brut{overflow:auto;background:#f0f2f5;padding:.6rem;white-space:pre-wrap}
.defilant{overflow-x:auto}
#droits{border-collapse:collapse}
#droits th,#droits td{border:1px solid #dde1e7;padding:.2rem .4rem;text-align:center}
.outils{margin-top:1.5rem;border-top:1px solid #dde1e7}
.outils-article{display:flex;flex-wrap:wrap;align-items:center;gap:.3rem .8rem;margin:.5rem 0}
.outils-article form{margin:0}
.outils-article button{margin-top:0;padding:.15rem .7rem}
.trop-long{color:#a93226;font-weight:600}
.legende{color:#667;font-size:.9rem}
#form-chercher{display:flex;gap:.3rem;margin:0;flex:1 1 14rem;max-width:22rem}
#form-chercher input{padding:.25rem .4rem;border:0}
#form-chercher button{margin-top:0;background:#3c5a8a;border-color:#3c5a8a}
#revisions,#resultats-textes{list-style:none;padding:0}
.revision,.resultat{padding:.5rem;border-bottom:1px solid #e3e6ea;display:flex;flex-wrap:wrap;gap:.2rem .8rem;align-items:baseline}
.revision form{margin:0}
.revision form button{margin-top:0;padding:.15rem .6rem}
.date,.auteur,.taille{color:#667;font-size:.9rem}
.actuelle{font-size:.8rem;background:#e6f4ea;border-radius:.3rem;padding:0 .4rem}
.pages-revisions{display:flex;flex-wrap:wrap;gap:.4rem 1rem;align-items:baseline;margin:.6rem 0}
#form-diff{display:flex;flex-wrap:wrap;align-items:end;gap:.3rem .8rem}
#form-diff label{margin:0}
#form-diff select{font:inherit;padding:.3rem}
.diff{font-family:ui-monospace,monospace;font-size:.9rem;background:#fff;border:1px solid #e3e6ea;border-radius:.3rem;overflow-x:auto}
.ligne-diff{white-space:pre-wrap;overflow-wrap:anywhere;padding:0 .5rem}
.diff-ajout{background:#e6f4ea;color:#14532d}
.diff-retrait{background:#fdecea;color:#7f1d1d}
.diff-entete{background:#eef4ff;color:#1e3a8a}
.extrait{margin:0;width:100%;color:#334;overflow-wrap:anywhere}
mark{background:#ffe58a;color:inherit;padding:0 .1em;border-radius:.15em}
#modifications{border-collapse:collapse;width:100%}
#modifications th,#modifications td{border-bottom:1px solid #dde1e7;padding:.3rem .5rem;text-align:left;vertical-align:top}
#modifications td{overflow-wrap:break-word}
#modifications .date{white-space:nowrap}
/* The attached files of a category page: one row each, the thumbnail beside its name */
#liste-fichiers{list-style:none;padding:0}
#liste-fichiers .fichier{display:flex;flex-wrap:wrap;align-items:center;gap:.3rem .8rem;padding:.4rem 0;border-bottom:1px solid #e3e6ea}
#liste-fichiers .vignette{object-fit:contain;background:#fff;border:1px solid #e3e6ea;border-radius:.3rem}
#liste-fichiers form{margin:0}
#liste-fichiers form button{margin-top:0;padding:.15rem .7rem}
/* The groups page (the tree of groups, members, requests) and the administrator's lists of what is denounced */
.groupe.racine{background:#fff;border:1px solid #e3e6ea;border-radius:.4rem;padding:.2rem 1rem .6rem}
.groupe h2,.groupe h3{display:flex;flex-wrap:wrap;align-items:baseline;gap:.2rem .6rem;margin:.6rem 0 .3rem}
.groupe .explication,.titre-sous-groupes,#nouveau-groupe .explication{color:#667;font-size:.9rem;margin:.2rem 0}
.sous-groupes{list-style:none;padding:0;margin:.3rem 0 0 .4rem;border-left:3px solid #dde1e7}
.sous-groupes>.groupe{padding:.3rem 0 .4rem .9rem;border-bottom:1px solid #eef0f3}
.sous-groupes>.groupe>h3{font-size:1.05rem}
.groupe.mien>h2,.groupe.mien>h3{color:#23395d}
.sous-groupes>.groupe.mien{background:#f3f7ff}
.marque-mien{font-size:.8rem;font-weight:600;background:#e6f4ea;color:#14532d;border-radius:.3rem;padding:0 .45rem}
#membres-racine{margin:.3rem 0 .6rem}
#membres-racine summary{cursor:pointer;color:#23395d;font-weight:600}
.details-groupe{display:grid;grid-template-columns:max-content minmax(0,1fr);gap:.1rem 1rem;align-items:baseline}
.details-groupe h4{font-size:.9rem;margin:.25rem 0;color:#445}
.details-groupe>p{margin:.25rem 0}
.details-groupe>.outils-groupe,.details-groupe>form{grid-column:1/-1}
@media (max-width:40rem){.details-groupe{display:block}.details-groupe h4{margin-top:.6rem}}
.details-groupe ul,#articles-denonces,#utilisateurs-denonces,#utilisateurs-bannis{list-style:none;padding:0;margin:0}
.membre,.demande,.article-denonce,.utilisateur-denonce,.utilisateur-banni{display:flex;flex-wrap:wrap;align-items:center;gap:.2rem .7rem;padding:.25rem 0;overflow-wrap:anywhere}
.membre .etat{color:#667;font-size:.85rem}
.membre.en-ligne .etat{color:#14532d}
.membre.en-ligne .etat:before{content:"";display:inline-block;width:.5em;height:.5em;border-radius:50%;background:#2e8b57;margin-right:.3em}
.membre form,.demande form,.groupe>form.form-rjgrp,.actions-denonce form{margin:0}
.membre button,.demande button,.groupe>form.form-rjgrp button,.actions-denonce button{margin-top:0;padding:.15rem .7rem}
.actions-denonce{display:flex;flex-wrap:wrap;gap:.3rem}
.outils-groupe{display:flex;flex-wrap:wrap;align-items:end;gap:.5rem 1.5rem;margin-top:.8rem;padding-top:.6rem;border-top:1px solid #dde1e7}
.outils-groupe form{display:flex;flex-wrap:wrap;align-items:end;gap:.3rem;margin:0}
.outils-groupe label{margin:0;font-size:.9rem}
.outils-groupe input{display:block;max-width:14rem}
.outils-groupe button{margin-top:0}
/* An article's Markdown (the article, a revision, a preview): tables that scroll in their
   own box when wider than the page, the contents, links to pages to create, task lists,
   struck text and code; then the pages that lead to an article, the preview and its
   buttons, a revision's line. */
.corps-article img{max-width:100%;height:auto}
.corps-article :is(h1,h2,h3,h4,h5,h6){line-height:1.25;scroll-margin-top:.5rem}
.corps-article table{display:block;width:max-content;max-width:100%;overflow-x:auto;border-collapse:collapse;margin:1rem 0;overflow-wrap:normal}
.corps-article th,.corps-article td{border:1px solid #c5cbd3;padding:.35rem .7rem;vertical-align:top}
.corps-article thead th{background:#e9edf3;font-weight:600}
.corps-article tbody tr:nth-child(even){background:#f6f8fa}
#sommaire{display:inline-block;min-width:min(16rem,100%);max-width:100%;margin:.3rem 0 1rem;padding:.4rem 1rem;background:#f6f7f9;border:1px solid #dde1e7;border-radius:.3rem}
#sommaire summary{font-weight:600;cursor:pointer}
#sommaire ol{margin:.3rem 0;padding-left:1.3rem}
#sommaire li{margin:.1rem 0}
.corps-article a.lien-absent{color:#b42318;text-decoration-style:dashed}
.corps-article li.tache{list-style:none}
.corps-article li.tache input{margin:0 .45em 0 -1.35em;vertical-align:-.1em}
.corps-article del{color:#6b7280}
.corps-article code{font-family:ui-monospace,monospace;font-size:.9em;background:#f0f2f5;padding:.05em .3em;border-radius:.2em}
.corps-article pre{white-space:pre;overflow-x:auto;padding:.7rem .9rem;border:1px solid #e3e6ea;border-radius:.3rem;line-height:1.4}
.corps-article pre code{background:none;padding:0;font-size:.88rem}
.corps-article blockquote{margin:1rem 0;padding:.1rem 1rem;border-left:4px solid #c5cbd3;color:#4a5568}
#pages-liees{margin-top:1.5rem}
#pages-liees h2{font-size:1.05rem;margin:0 0 .3rem}
#liste-pages-liees{list-style:none;padding:0;margin:0}
.page-liee{padding:.3rem 0;border-bottom:1px solid #e3e6ea}
.chemin-page-liee{color:#667;font-size:.85rem;margin-left:.4rem}
#apercu{margin:1rem 0;padding:.5rem 1rem 1rem;border:2px dashed #9fb3d1;border-radius:.4rem;background:#f8fafd}
#apercu h2{margin:.2rem 0;font-size:1.05rem;color:#23395d}
.boutons-texte{display:flex;flex-wrap:wrap;gap:.5rem}
button.secondaire{background:#fff;color:#23395d}
.info-revision{padding:.5rem .8rem;border-radius:.3rem;background:#fff8e1;border:1px solid #f1d58a}
.info-revision span{color:inherit;font-size:inherit}
.texte-revision{margin-top:.6rem}
@media (max-width:50rem){.corps-article{padding:.8rem 1rem}.corps-article th,.corps-article td{min-width:7rem}}
@media (max-width:50rem){body.avec-direct{grid-template-columns:1fr;grid-template-areas:"entete" "contenu" "direct"}#direct{border-left:0;border-top:1px solid #dde1e7}main{padding:1rem}#modifications,#modifications tbody{display:block}#modifications thead{display:none}#modifications tr{display:block;padding:.4rem 0;border-bottom:1px solid #dde1e7}#modifications td{display:inline;border:0;padding:0 .5rem 0 0}}
/* The rights table: words over its columns, and its own scroll on a narrow screen; the
   header's link to the live messages, shown where they sit below the page. */
.defilant{max-width:100%;overflow-x:auto;-webkit-overflow-scrolling:touch}
#droits th[scope=row]{text-align:left;font-weight:600;min-width:7rem;max-width:12rem;overflow-wrap:anywhere}
#droits th[scope=row],#droits thead th:first-child{position:sticky;left:0;z-index:1;background:#f6f7f9}
#droits .droits-qui{background:#eef1f5}
#droits .droits-action{font-weight:400;font-size:.8rem;padding:.2rem .25rem}
#droits .form-droits{margin:0}
#droits .form-droits button{margin:0;padding:.2rem .6rem}
#droits input[type=checkbox]{width:1.2rem;height:1.2rem}
#lien-direct{display:none}
#lien-direct-nombre{background:#c0392b;border-radius:1rem;padding:0 .45rem;font-size:.85rem}
@media (max-width:50rem){#lien-direct{display:inline}}
/* Lists that page (search, recent changes) and the list of who is connected */
.pages-liste{display:flex;flex-wrap:wrap;gap:.4rem 1rem;align-items:center;margin:.6rem 0}
.pages-liste a{padding:.3rem .8rem;border:1px solid #c9d1dc;border-radius:.3rem;background:#fff;text-decoration:none}
#resultats-nombre,#modifications-nombre{color:#445;margin:.6rem 0 .2rem}
.lien-difference{font-size:.9rem;margin-left:.4rem}
#connectes{list-style:none;padding:0}
.connecte{padding:.4rem 0;border-bottom:1px solid #e3e6ea;display:flex;flex-wrap:wrap;gap:.2rem .8rem;align-items:baseline}
.connecte .nom{font-weight:600}
.connecte .presence{color:#667;font-size:.9rem}
)css";

// Two independent blocks, each leaving early when its elements or browser feature are missing, so
// one script can go on differing pages. The counter takes both byte lengths from data-taille-max:
// with 100, the text "été" (5 bytes) and the recipient "bob" (3) leave 92. In the live block, a
// page with #direct must also hold #messages-direct and #nombre-messages, which are used
// unchecked. The stream starts from data-depuis. Each arrival goes through textContent, so markup
// in a message shows as characters. The count is reread from the list, and jusqua moves to the
// newest id, so the form covers what is displayed.
inline constexpr std::string_view kScriptDirect = R"js(
// The message box says how much room is left: a request is one read of the server, so the
// recipient's name and the text share its bytes (UTF-8). Without the script the gateway
// refuses a message too long with that figure, the text kept.
(function () {
  "use strict";
  var texte = document.getElementById("send-texte");
  var reste = document.getElementById("send-reste");
  var destinataire = document.getElementById("send-destinataire");
  if (!texte || !reste || !window.TextEncoder) return;
  var codeur = new TextEncoder();
  var max = parseInt(texte.getAttribute("data-taille-max"), 10) || 0;
  function compter() {
    var n = max - codeur.encode(texte.value).length -
        (destinataire ? codeur.encode(destinataire.value).length : 0);
    reste.textContent = n >= 0 ? "Reste " + n + " octets (un caractère accentué en compte deux)."
                               : "Trop long de " + (-n) + " octets : le message ne partira pas.";
    reste.className = n >= 0 ? "legende" : "legende trop-long";
  }
  texte.addEventListener("input", compter);
  if (destinataire) destinataire.addEventListener("input", compter);
  compter();
})();
// Live messages: appends each arrival to the list of unread messages, as text.
(function () {
  "use strict";
  var direct = document.getElementById("direct");
  if (!direct || !window.EventSource) return;
  var liste = document.getElementById("messages-direct");
  var nombre = document.getElementById("nombre-messages");
  var jusqua = document.querySelector("#form-lus input[name=jusqua]");
  var adresse = "/evenements?depuis=" + encodeURIComponent(direct.getAttribute("data-depuis") || "0");
  var edition = document.querySelector("#form-edition input[name=edition]");
  if (edition) adresse += "&edition=" + encodeURIComponent(edition.value);
  var source = new EventSource(adresse);
  source.addEventListener("message", function (evenement) {
    var m = JSON.parse(evenement.data);
    var li = document.createElement("li");
    li.className = m.genre === "notice" ? "message notice" : "message message-utilisateur";
    li.textContent = m.texte;
    (m.liens || []).forEach(function (l) {
      var a = document.createElement("a");
      a.className = l.classe;
      a.href = l.adresse;
      a.textContent = l.texte;
      li.appendChild(document.createTextNode(" "));
      li.appendChild(a);
    });
    liste.appendChild(li);
    nombre.textContent = String(liste.children.length);
    var enTete = document.getElementById("lien-direct-nombre");
    if (enTete) enTete.textContent = nombre.textContent;
    if (jusqua) jusqua.value = String(m.id);
  });
})();
)js";

}  // namespace statiques
