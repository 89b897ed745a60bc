namespace novex {}
