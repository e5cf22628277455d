#pragma once
// The widget toolkit's ordered map: a red-black tree with unique keys on the support library's
// tree classes, with the same behaviour as TvMap.
#include "support/RedBlackTree.h"

template <class K, class V> class XGMap : public RedBlackTree<K, V> {
public:
    using Node = typename BinaryTree<K, V>::Node;

    XGMap() = default;
    XGMap(const XGMap& other) : RedBlackTree<K, V>() { CopyFrom(other); }
    XGMap(XGMap&&) noexcept = default;
    XGMap& operator=(XGMap&&) noexcept = default;
    XGMap& operator=(const XGMap& other) {
        if (this != &other) {
            this->RemoveAll();
            CopyFrom(other);
        }
        return *this;
    }

    Node* NewNode(const K& key, const V& value) override {
        return this->NewRedBlackNode(key, value);
    }
    void InsertNode(Node* node) override { this->InsertBalanced(node); }
    Node* RemoveNode(Node* node) override { return this->RemoveBalanced(node); }

private:
    void CopyFrom(const XGMap& other) {
        for (Node* n = other.GetFirst(); n; n = other.GetNext(n))
            (*this)[n->key] = n->value;
    }
};
