/*
 * Keeps the tree shallow by two rules: a red node has no red child, and each path from the root
 * down to a missing child passes the same number of black nodes. InsertBalanced and RemoveBalanced
 * first link or unlink a node, then a fix-up walks towards the root, recolouring and rotating
 * until both rules hold again. Nodes must come from NewRedBlackNode, because the colour is reached
 * by an unchecked cast.
 */
#pragma once
// Red-black node and the balancing algorithms that the map templates plug into the tree's three
// virtual node operations.
#include "support/BinaryTree.h"

template <class K, class V> class RedBlackTree : public BinaryTree<K, V> {
public:
    using Node = typename BinaryTree<K, V>::Node;

    static constexpr std::uint8_t kRed = 1;
    static constexpr std::uint8_t kBlack = 0;

    struct RedBlackNode : Node {
        RedBlackNode(const K& k, const V& v) : Node(k, v) {}
        std::uint8_t color = kRed;
    };

    static std::uint8_t ColorOf(const Node* node) {
        return node ? static_cast<const RedBlackNode*>(node)->color : kBlack;
    }

protected:
    static void SetColor(Node* node, std::uint8_t color) {
        static_cast<RedBlackNode*>(node)->color = color;
    }
    static bool IsRed(const Node* node) { return ColorOf(node) == kRed; }

    Node* NewRedBlackNode(const K& key, const V& value) { return new RedBlackNode(key, value); }

    void InsertBalanced(Node* node) {
        this->LinkLeaf(node);
        // A red leaf leaves the black count of its path unchanged, so only the rule against red
        // below red can break.
        SetColor(node, kRed);
        FixAfterInsert(node);
    }

    // Unlinks z (or, when z has two children, its successor after moving the successor's key and
    // value into z) and deletes the unlinked node. Returns the node that followed z.
    Node* RemoveBalanced(Node* z) {
        Node* y = z;
        Node* next = nullptr;
        if (z->left && z->right) {
            y = this->Leftmost(z->right);
            next = z;
        } else {
            next = this->GetNext(z);
        }
        // A missing child stands as a black leaf during the fix-up: track its parent instead.
        Node* x = y->left ? y->left : y->right;
        Node* xParent = y->parent;
        this->Replace(y, x);
        if (y != z) {
            z->key = std::move(y->key);
            z->value = std::move(y->value);
        }
        // Taking out a red node changes no black count; a black one leaves its side one short.
        if (ColorOf(y) == kBlack)
            FixAfterRemove(x, xParent);
        this->DeleteDetached(y);
        return next;
    }

private:
    void RotateLeft(Node* x) {
        Node* y = x->right;
        x->right = y->left;
        if (y->left)
            y->left->parent = x;
        // Replace reads x's old parent, so it must run before x is hung under y.
        this->Replace(x, y);
        y->left = x;
        x->parent = y;
    }

    void RotateRight(Node* x) {
        Node* y = x->left;
        x->left = y->right;
        if (y->right)
            y->right->parent = x;
        this->Replace(x, y);
        y->right = x;
        x->parent = y;
    }

    void FixAfterInsert(Node* z) {
        while (z->parent && IsRed(z->parent)) {
            Node* p = z->parent;
            Node* g = p->parent; // exists: a red node is never the root
            const bool leftSide = p == g->left;
            Node* uncle = leftSide ? g->right : g->left;
            if (IsRed(uncle)) {
                // This level is now in order, but the grandparent turns red and may clash with its
                // own parent, so the check repeats two levels up.
                SetColor(p, kBlack);
                SetColor(uncle, kBlack);
                SetColor(g, kRed);
                z = g;
                continue;
            }
            // An inner grandchild is first turned outward: after 10 and 30, inserting 20 rotates
            // 30 right, and the rotation below then makes 20 the root over 10 and 30.
            if (z == (leftSide ? p->right : p->left)) {
                z = p;
                leftSide ? RotateLeft(z) : RotateRight(z);
                p = z->parent;
            }
            SetColor(p, kBlack);
            SetColor(g, kRed);
            leftSide ? RotateRight(g) : RotateLeft(g);
        }
        SetColor(this->m_root, kBlack);
    }

    void FixAfterRemove(Node* x, Node* parent) {
        while (x != this->m_root && !IsRed(x)) {
            const bool leftSide = x == parent->left;
            Node* w = leftSide ? parent->right : parent->left; // never null here
            // A red sibling is rotated above the parent, which gives x a black sibling for the
            // cases below.
            if (IsRed(w)) {
                SetColor(w, kBlack);
                SetColor(parent, kRed);
                leftSide ? RotateLeft(parent) : RotateRight(parent);
                w = leftSide ? parent->right : parent->left;
            }
            Node* nearChild = leftSide ? w->left : w->right;
            Node* farChild = leftSide ? w->right : w->left;
            if (!IsRed(nearChild) && !IsRed(farChild)) {
                // Both sides are now equally short, so the shortage moves up to the parent; a red
                // parent ends the loop and is blackened after it.
                SetColor(w, kRed);
                x = parent;
                parent = x->parent;
                continue;
            }
            if (!IsRed(farChild)) {
                SetColor(nearChild, kBlack);
                SetColor(w, kRed);
                leftSide ? RotateRight(w) : RotateLeft(w);
                w = leftSide ? parent->right : parent->left;
                farChild = leftSide ? w->right : w->left;
            }
            // The sibling takes the parent's place and colour, and the blackened parent supplies
            // the black node that x's side lacked.
            SetColor(w, ColorOf(parent));
            SetColor(parent, kBlack);
            SetColor(farChild, kBlack);
            leftSide ? RotateLeft(parent) : RotateRight(parent);
            x = this->m_root;
            break;
        }
        // x is null only when the last node was removed.
        if (x)
            SetColor(x, kBlack);
    }
};
