// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORFACTORYCENTER_H
#define ZORFACTORYCENTER_H

#include "IZORFactoryCreator.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

/// \brief One creator per key; the chat client's is ZORPLKChatClient::FactoryCenter,
/// keyed by PLK's categories.
///
/// A creator may replace, unregister or clear creators, itself included, from inside
/// its Create(): while a Create() runs, the creators taken out are kept, and released
/// once the outermost Create() has returned. That costs a counter per call rather than
/// a reference count on the creator.
///
/// No locks: a center is used from one thread; the chat client's from the client's
/// thread only.
///
/// \par Lifetime
/// The chat client lives until the library is unloaded, longer than any window of the
/// host: a creator that holds a pointer to a window is unregistered in that window's
/// destructor (\c factoryCenter().Unregister(category)).
///
/// \par Binary layout
/// Defined in this header alone: a host compiles every member into its own code and
/// reaches the chat client's center through factoryCenter(), so the layout and the
/// members are frozen within a major version.
/// \tparam Key The key, such as EnMessageFromPLKCategory.
/// \tparam Product What the creators make.
/// \tparam Param What a creator may be given.
template <typename Key, typename Product, typename Param> class ZORFactoryCenter
{
public:
    /// \brief The creators this center holds.
    using Creator = IZORFactoryCreator<Product, Param>;

    /// \brief Stores \a creator under \a key; registering under a taken key replaces
    /// the creator, which the center then releases.
    /// \param key The key.
    /// \param creator Shared with the center until it is replaced or unregistered.
    void Register(Key key, std::shared_ptr<Creator> creator)
    {
        retire(std::exchange(m_creators[key], std::move(creator)));
    }

    /// \brief Removes and releases the creator stored under \a key.
    /// \param key The key.
    /// \return Whether a creator was stored under the key.
    bool Unregister(Key key)
    {
        const auto it = m_creators.find(key);
        if (it == m_creators.end())
            return false;
        std::shared_ptr<Creator> creator = std::move(it->second);
        m_creators.erase(it);
        retire(std::move(creator));
        return true;
    }

    /// \brief Whether a creator is stored under \a key.
    /// \param key The key.
    /// \return True when one is.
    bool Contains(Key key) const { return m_creators.count(key) > 0; }

    /// \brief Removes and releases every creator.
    void Clear()
    {
        std::map<Key, std::shared_ptr<Creator>> creators = std::move(m_creators);
        m_creators.clear();
        for (auto &entry : creators)
            retire(std::move(entry.second));
    }

    /// \brief Makes a product with the creator stored under \a key.
    /// \param key The key.
    /// \param param Handed to IZORFactoryCreator::Create().
    /// \return What the creator made; empty when no creator is stored under the key.
    std::shared_ptr<Product> Create(Key key, Param *param = nullptr) const
    {
        const auto it = m_creators.find(key);
        if (it == m_creators.end() || !it->second)
            return {};
        const Creating creating(*this);
        return it->second->Create(param);
    }

private:
    /// \cond internal
    // Out of the reference: Doxygen would link its page to a section of nested classes
    // that it leaves out.
    // Marks a Create() as running; the outermost one releases what was retired meanwhile.
    class Creating
    {
    public:
        explicit Creating(const ZORFactoryCenter &center)
            : m_center(center)
        {
            ++m_center.m_creating;
        }
        ~Creating()
        {
            if (--m_center.m_creating == 0 && !m_center.m_retired.empty()) {
                // Moved out first: a creator's destructor may use the center again.
                const auto retired = std::move(m_center.m_retired);
                m_center.m_retired.clear();
            }
        }
        Creating(const Creating &) = delete;
        Creating &operator=(const Creating &) = delete;

    private:
        const ZORFactoryCenter &m_center;
    };
    /// \endcond

    // A creator taken out of the map: released now, or when the running Create() returns.
    void retire(std::shared_ptr<Creator> creator)
    {
        if (creator && m_creating > 0)
            m_retired.push_back(std::move(creator));
    }

    std::map<Key, std::shared_ptr<Creator>> m_creators;
    mutable int m_creating = 0; // Create() calls on the stack
    mutable std::vector<std::shared_ptr<Creator>> m_retired;
};

#endif
