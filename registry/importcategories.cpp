// The categories the import wizard offers.
#include "registry/importrows.h"
#include "registry/ownerimport.h"

const QList<ImportCategory> &ImportCategories()
{
    // Built once, on the first call, and kept for the rest of the program.
    static const QList<ImportCategory> categories = {OwnerImportCategory()};
    return categories;
}

const ImportCategory *FindImportCategory(int value)
{
    // The first match wins; the pointer refers into that static list, so it stays valid.
    for (const ImportCategory &category : ImportCategories())
        if (category.value == value)
            return &category;
    return nullptr;
}
