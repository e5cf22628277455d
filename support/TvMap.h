#pragma once
// Ordered map with unique keys, stored as a red-black tree and iterated in ascending key order.
// Values are destroyed with their nodes; pointer values are not deleted (owners do that first).
#include "support/RedBlackTree.h"

template <class K, class V> class TvMap : public RedBlackTree<K, V> {
public:
    using Node = typename BinaryTree<K, V>::Node;

    TvMap() = default;
    TvMap(const TvMap& other) : RedBlackTree<K, V>() { CopyFrom(other); }
    TvMap(TvMap&&) noexcept = default;
    TvMap& operator=(TvMap&&) noexcept = default;
    TvMap& operator=(const TvMap& other) {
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
    void CopyFrom(const TvMap& other) {
        for (Node* n = other.GetFirst(); n; n = other.GetNext(n))
            (*this)[n->key] = n->value;
    }
};
