// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// A miniature of the parameter bag's export: a class template with inline members
// and a nested iterator, instantiated over an exported value class, declared extern
// right after the value, and instantiated once in the DLL with dllexport. Nothing
// here needs a C runtime, so that lld-link can make real programs of it here.
#ifndef TABLE_H
#define TABLE_H

#ifdef pattern_EXPORTS
#define PATTERN_EXPORT __declspec(dllexport)
#else
#define PATTERN_EXPORT __declspec(dllimport)
#endif

class PATTERN_EXPORT Value
{
public:
    Value() = default;
    explicit Value(int v);
    int get() const;

private:
    int m_v = 0;
};

template <typename T> class Table
{
public:
    class iterator
    {
    public:
        explicit iterator(T *at)
            : m_at(at)
        {
        }
        T &operator*() const { return *m_at; }
        iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const iterator &other) const { return m_at != other.m_at; }

    private:
        T *m_at;
    };

    bool append(const T &item)
    {
        if (m_size == Capacity)
            return false;
        m_items[m_size++] = item;
        return true;
    }
    int size() const { return m_size; }
    int sum() const
    {
        int total = 0;
        for (int i = 0; i < m_size; ++i)
            total += m_items[i].get();
        return total;
    }
    iterator begin() { return iterator(m_items); }
    iterator end() { return iterator(m_items + m_size); }

private:
    static constexpr int Capacity = 4;
    T m_items[Capacity];
    int m_size = 0;
};

// As for the bag: the DLL sees the declaration without an attribute and exports its
// explicit instantiation; hosts see it with dllimport.
#ifdef pattern_EXPORTS
#define PATTERN_TABLE_EXTERN
#else
#define PATTERN_TABLE_EXTERN PATTERN_EXPORT
#endif
extern template class PATTERN_TABLE_EXTERN Table<Value>;
#undef PATTERN_TABLE_EXTERN

// Defined in the DLL's other source, which uses the one instantiation.
PATTERN_EXPORT int fillTable(Table<Value> &table);

#endif
