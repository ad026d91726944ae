#pragma once

// HEIC files for the benchmarks as phones write them: the picture cut into 512 x 512 tiles,
// each coded on its own by libheif's HEVC encoder, and a grid item that composes them. The
// encoder of libheif 1.15 writes no grids itself, so the boxes are put together here.

#include <QImage>
#include <optional>
#include <string>
#include <vector>

namespace zantrel::bench {

// One coded picture: its 'hvcC' box and its NAL units, as libheif's encoder wrote them.
struct HevcPicture {
    std::string hvcc_box;
    std::string data;
    int width = 0, height = 0;
};

// `image` coded alone; empty data when there is no HEVC encoder.
HevcPicture hevc_picture(const QImage& image, int quality);

struct HeicLayout {
    int rows = 1, columns = 1;
    int width = 0, height = 0;  // the grid's canvas
    int tile_declared = 0;      // the side every tile's 'ispe' declares; 0: its coded size
    bool one_tile = false;      // every place of the grid refers to the first tile
    int hidden_items = 0;       // metadata items that nothing refers to
};

// A HEIC whose primary item is a grid of `tiles` (row by row) laid out as `layout`, or, with
// no layout, the single picture `tiles[0]` with `extra_property` (a whole box) associated.
std::string heic_file(const std::vector<HevcPicture>& tiles,
                      const std::optional<HeicLayout>& layout,
                      const std::string& extra_property = {});

}  // namespace zantrel::bench
