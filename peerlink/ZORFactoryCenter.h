#ifndef ZORFACTORYCENTER_H
#define ZORFACTORYCENTER_H

#include "IZORFactoryCreator.h"

#include <map>
#include <memory>

// One creator per key. Registering under a taken key replaces the creator.
template <typename Key, typename Product, typename Param>
class ZORFactoryCenter
{
public:
    using Creator = IZORFactoryCreator<Product, Param>;

    void Register(Key key, std::shared_ptr<Creator> creator)
    {
        m_creators[key] = std::move(creator);
    }

    // Returns whether a creator was stored under the key.
    bool Unregister(Key key) { return m_creators.erase(key) > 0; }

    bool Contains(Key key) const { return m_creators.count(key) > 0; }

    void Clear() { m_creators.clear(); }

    std::shared_ptr<Product> Create(Key key, Param *param = nullptr) const
    {
        const auto it = m_creators.find(key);
        if (it == m_creators.end() || !it->second)
            return {};
        // The creator may replace itself from inside Create(): keep it alive meanwhile.
        const std::shared_ptr<Creator> creator = it->second;
        return creator->Create(param);
    }

private:
    std::map<Key, std::shared_ptr<Creator>> m_creators;
};

#endif
