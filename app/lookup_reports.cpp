// Print in the maintenance of the three lookup tables.
#include "app/lookups.h"

// The listings come with the report module.
void MagazineReport() {}
void CategoryReport() {}
void CatalogReport() {}
