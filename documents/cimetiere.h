#pragma once

class CategorieComposite;

// Where nodes go when their last reference is dropped. A command may drop the last
// reference to a removed node while it holds no server lock, and another command may at
// that moment read that node through a parent link (a raw pointer): so a node is not
// freed at once but queued here, and freed by viderCimetiere(), which the server calls
// while it holds the server lock exclusively. Thread safe.
namespace cimetiere {

// The deleter of every node's shared_ptr: queues the node.
void enterrer(CategorieComposite* noeud);

// Frees every queued node, and the nodes their freeing queues in turn. Requires that no
// other thread reads the tree (the server lock held exclusively, or no server at all).
// Also runs when the process ends.
void viderCimetiere();

}  // namespace cimetiere
