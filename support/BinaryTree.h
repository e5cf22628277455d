#pragma once
// Binary search tree with unique keys and the map operations built on its three virtual node
// operations; derived trees (TvMap, XGMap) replace those to keep the tree balanced.
#include "support/TvContainerError.h"

#include <cstdint>
#include <utility>

// Key order of the trees: unsigned numbers by value (a 64-bit key thus compares its high 32 bits
// first), TvStringEx by Compare through its operator<.
template <class K> struct TvKeyLess {
    bool operator()(const K& a, const K& b) const { return a < b; }
};

template <class K, class V> class BinaryTree {
public:
    struct Node {
        Node(const K& k, const V& v) : key(k), value(v) {}
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // Deleting a node deletes its subtrees, so deleting the root deletes the tree.
        virtual ~Node() {
            delete left;
            delete right;
        }

        K key;
        V value;
        Node* left = nullptr;
        Node* right = nullptr;
        Node* parent = nullptr;
    };

    // Ascending iteration; reading an iterator that has run past the end throws TvContainerError.
    class Iterator {
    public:
        explicit Iterator(Node* node = nullptr) : m_node(node) {}
        Node& operator*() const { return *Checked(); }
        Node* operator->() const { return Checked(); }
        const K& Key() const { return Checked()->key; }
        V& Value() const { return Checked()->value; }
        Node* GetNode() const { return m_node; }
        bool AtEnd() const { return m_node == nullptr; }
        Iterator& operator++() {
            m_node = BinaryTree::GetNext(m_node);
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }

    private:
        Node* Checked() const {
            if (!m_node)
                throw TvContainerError();
            return m_node;
        }
        Node* m_node;
    };

    BinaryTree() = default;
    BinaryTree(const BinaryTree&) = delete;
    BinaryTree& operator=(const BinaryTree&) = delete;
    BinaryTree(BinaryTree&& other) noexcept : m_root(std::exchange(other.m_root, nullptr)) {}
    BinaryTree& operator=(BinaryTree&& other) noexcept {
        if (this != &other) {
            delete m_root;
            m_root = std::exchange(other.m_root, nullptr);
        }
        return *this;
    }
    virtual ~BinaryTree() { delete m_root; }

    // Makes a node holding copies of key and value.
    virtual Node* NewNode(const K& key, const V& value) { return new Node(key, value); }
    // Links a node as a leaf by its key.
    virtual void InsertNode(Node* node) { LinkLeaf(node); }
    // Unlinks and deletes a node; returns the node that followed it in key order.
    virtual Node* RemoveNode(Node* node) { return UnlinkPlain(node); }

    // The value under key; an absent key first gets a node with a default value.
    V& operator[](const K& key) {
        // One walk finds the key or the leaf slot it belongs in; the slot is remembered so that
        // InsertNode links the new node there without walking again.
        const TvKeyLess<K> less;
        Node* parent = nullptr;
        Node** link = &m_root;
        while (Node* n = *link) {
            if (less(key, n->key))
                link = &n->left;
            else if (less(n->key, key))
                link = &n->right;
            else
                return n->value;
            parent = n;
        }
        Node* node = NewNode(key, V());
        m_slotParent = parent;
        m_slotLink = link;
        InsertNode(node);
        m_slotLink = nullptr; // valid for this one insertion only
        return node->value;
    }

    Node* Lookup(const K& key) const {
        const TvKeyLess<K> less;
        Node* node = m_root;
        while (node) {
            if (less(key, node->key))
                node = node->left;
            else if (less(node->key, key))
                node = node->right;
            else
                return node;
        }
        return nullptr;
    }

    // Removes the key's node when present; returns the following node, or null.
    Node* RemoveKey(const K& key) {
        Node* node = Lookup(key);
        return node ? RemoveNode(node) : nullptr;
    }

    // Counted by walking the tree.
    std::uint32_t GetCount() const {
        std::uint32_t count = 0;
        for (Node* n = GetFirst(); n; n = GetNext(n))
            ++count;
        return count;
    }
    bool IsEmpty() const { return m_root == nullptr; }

    void RemoveAll() {
        delete m_root;
        m_root = nullptr;
    }

    Node* GetRoot() const { return m_root; }
    Node* GetFirst() const { return m_root ? Leftmost(m_root) : nullptr; }
    static Node* GetNext(const Node* node) {
        if (!node)
            return nullptr;
        if (node->right)
            return Leftmost(node->right);
        while (node->parent && node == node->parent->right)
            node = node->parent;
        return node->parent;
    }

    Iterator begin() const { return Iterator(GetFirst()); }
    Iterator end() const { return Iterator(); }

protected:
    static Node* Leftmost(Node* node) {
        while (node->left)
            node = node->left;
        return node;
    }

    void LinkLeaf(Node* node) {
        Node* parent = m_slotParent;
        Node** link = m_slotLink;
        m_slotLink = nullptr;
        if (!link || *link) {
            const TvKeyLess<K> less;
            parent = nullptr;
            link = &m_root;
            while (*link) {
                parent = *link;
                link = less(node->key, parent->key) ? &parent->left : &parent->right;
            }
        }
        node->parent = parent;
        node->left = node->right = nullptr;
        *link = node;
    }

    // Puts child (may be null) in node's place under node's parent.
    void Replace(Node* node, Node* child) {
        if (child)
            child->parent = node->parent;
        if (!node->parent)
            m_root = child;
        else if (node == node->parent->left)
            node->parent->left = child;
        else
            node->parent->right = child;
    }

    static void DeleteDetached(Node* node) {
        node->left = node->right = nullptr;
        delete node;
    }

    Node* UnlinkPlain(Node* z) {
        if (z->left && z->right) {
            Node* y = Leftmost(z->right);
            Replace(y, y->right);
            z->key = std::move(y->key);
            z->value = std::move(y->value);
            DeleteDetached(y);
            return z;
        }
        Node* next = GetNext(z);
        Replace(z, z->left ? z->left : z->right);
        DeleteDetached(z);
        return next;
    }

    Node* m_root = nullptr;

private:
    // The leaf slot found by operator[] for the node it is about to insert.
    Node* m_slotParent = nullptr;
    Node** m_slotLink = nullptr;
};
