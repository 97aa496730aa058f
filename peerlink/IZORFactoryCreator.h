#ifndef IZORFACTORYCREATOR_H
#define IZORFACTORYCREATOR_H

#include <memory>

// Makes one Product per call; an empty pointer means that it makes nothing.
template <typename Product, typename Param>
class IZORFactoryCreator
{
public:
    virtual ~IZORFactoryCreator() = default;
    virtual std::shared_ptr<Product> Create(Param *param) = 0;
};

#endif
