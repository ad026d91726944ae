# Applied to everything in the tree, so libraries and tests agree on the runtime.
if(ZANTREL_SANITIZE)
    add_compile_options(-fsanitize=${ZANTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${ZANTREL_SANITIZE})
endif()
