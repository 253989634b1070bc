# The product's artwork: SVG sources under resources/art/, rendered with
# rsvg-convert and packed by the engine's own writer (pdltool convert --sizes for
# icons, pdltool decode for bitmaps) into ${PDL_ART_DIR}, where the resource
# scripts find them by file name (pdl_use_art adds the folder to a target).
include_guard(GLOBAL)

set(PDL_ART_DIR ${CMAKE_BINARY_DIR}/art)
set(PDL_ART_SOURCE ${CMAKE_SOURCE_DIR}/resources/art)
find_program(PDL_RSVG_CONVERT rsvg-convert)
if(NOT PDL_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) renders the artwork; "
                      "tools/setup.sh installs it")
endif()

# Only the Windows tree carries resources; it builds a native pdltool of its own.
include(ExternalProject)
set(pdl_host_dir ${CMAKE_BINARY_DIR}/host)
set(PDL_ART_TOOL ${pdl_host_dir}/tools/pdltool/pdltool)
ExternalProject_Add(pdl_host_pdltool
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${pdl_host_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DPDL_HOST_TOOLS_ONLY=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${pdl_host_dir} --target pdltool
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${PDL_ART_TOOL})
set(pdl_art_tool_dep pdl_host_pdltool ${PDL_ART_TOOL})

set(PDL_ART_FILES "")

# pdl_art_icon(NAME SIZES [DEPTH 24] [SOURCE SVGNAME]): NAME.svg (or SVGNAME.svg)
# as NAME.ico with one image per size, 32-bit unless DEPTH 24 (masks, no alpha).
function(pdl_art_icon NAME SIZES)
  cmake_parse_arguments(A "" "DEPTH;SOURCE" "" ${ARGN})
  if(NOT A_DEPTH)
    set(A_DEPTH 32)
  endif()
  if(NOT A_SOURCE)
    set(A_SOURCE ${NAME})
  endif()
  set(svg ${PDL_ART_SOURCE}/${A_SOURCE}.svg)
  set(png ${PDL_ART_DIR}/${NAME}.png)
  set(ico ${PDL_ART_DIR}/${NAME}.ico)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PDL_ART_DIR}
    COMMAND ${PDL_RSVG_CONVERT} -w 256 -h 256 -o ${png} ${svg}
    COMMAND ${PDL_ART_TOOL} convert ${png} ${ico} --sizes ${SIZES} --depth ${A_DEPTH} > /dev/null
    DEPENDS ${svg} ${pdl_art_tool_dep}
    COMMENT "Artwork: ${NAME}.ico (${SIZES}, ${A_DEPTH} bits)" VERBATIM)
  set(PDL_ART_FILES ${PDL_ART_FILES} ${ico} PARENT_SCOPE)
endfunction()

# pdl_art_bitmap(NAME WIDTH HEIGHT): NAME.svg as a 32-bit NAME.bmp of that size.
function(pdl_art_bitmap NAME WIDTH HEIGHT)
  set(svg ${PDL_ART_SOURCE}/${NAME}.svg)
  set(png ${PDL_ART_DIR}/${NAME}.png)
  set(bmp ${PDL_ART_DIR}/${NAME}.bmp)
  add_custom_command(OUTPUT ${bmp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PDL_ART_DIR}
    COMMAND ${PDL_RSVG_CONVERT} -w ${WIDTH} -h ${HEIGHT} -o ${png} ${svg}
    COMMAND ${PDL_ART_TOOL} decode ${png} ${bmp} > /dev/null
    DEPENDS ${svg} ${pdl_art_tool_dep}
    COMMENT "Artwork: ${NAME}.bmp (${WIDTH} x ${HEIGHT})" VERBATIM)
  set(PDL_ART_FILES ${PDL_ART_FILES} ${bmp} PARENT_SCOPE)
endfunction()

# Every picture of every deliverable. Icons Vista shows large carry a 256 image.
set(pdl_small_sizes 16,32,48)
set(pdl_vista_sizes 16,32,48,256)
pdl_art_icon(panel ${pdl_vista_sizes})     # PDLPanel 50: window and program icon
pdl_art_icon(tray ${pdl_vista_sizes})      # PDLMgr 50: notification icon on XP and Vista
pdl_art_icon(tray_classic 16,32 DEPTH 24 SOURCE tray) # PDLMgr 51: the same without alpha
pdl_art_icon(empty ${pdl_small_sizes})     # PDLPanel 1, 2, 51, 52: the empty picture
pdl_art_icon(changed ${pdl_small_sizes})   # PDLPanel 54: changed-item marker
pdl_art_icon(notify ${pdl_small_sizes})    # PDLPanel 59
pdl_art_icon(depth ${pdl_small_sizes})     # PDLPanel 60
pdl_art_icon(large ${pdl_small_sizes})     # PDLPanel 61
pdl_art_icon(spacing_h ${pdl_small_sizes}) # PDLPanel 62
pdl_art_icon(spacing_v ${pdl_small_sizes}) # PDLPanel 63
pdl_art_icon(spacing ${pdl_small_sizes})   # PDLPanel 64
pdl_art_icon(animation ${pdl_small_sizes}) # PDLPanel 65
pdl_art_icon(info ${pdl_small_sizes})      # PDLPanel 66
pdl_art_icon(cache ${pdl_small_sizes})     # PDLPanel 67
pdl_art_icon(damaged ${pdl_small_sizes})   # PDLPanel 68
pdl_art_icon(desk_computer 16,32)        # PDLPanel 100: Vista desktop page
pdl_art_icon(desk_user 16,32)            # PDLPanel 101: Vista desktop page
pdl_art_icon(desk_network 16,32)         # PDLPanel 102: Vista desktop page
pdl_art_icon(desk_recycle 16,32)         # PDLPanel 103: Vista desktop page
pdl_art_icon(desk_control 16,32)         # PDLPanel 104: Vista desktop page
pdl_art_icon(desk_browser 16,32)         # PDLPanel 105: Vista desktop page
pdl_art_icon(browse ${pdl_small_sizes})    # PDLSys 31: the Change Icon picker's browse button
pdl_art_bitmap(about 420 304)              # PDLApp 34: the About box
pdl_art_bitmap(shield 16 16)               # PDLSys 40: the elevation shield of the menu item
pdl_art_bitmap(separator 104 3)            # PDLSys 44: the Appearance dialog's rule
add_custom_target(pdl_art DEPENDS ${PDL_ART_FILES})

# pdl_use_art(TARGET RC_FILE): the target's resource script finds the artwork by
# name and is compiled again when a picture changes.
function(pdl_use_art TARGET RC_FILE)
  target_include_directories(${TARGET} PRIVATE ${PDL_ART_DIR})
  add_dependencies(${TARGET} pdl_art)
  set_property(SOURCE ${RC_FILE} APPEND PROPERTY OBJECT_DEPENDS ${PDL_ART_FILES})
endfunction()
