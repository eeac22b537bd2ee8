# Runs the client end to end on its embedded defaults (local content and game servers on
# loopback). MODE picks the run:
#   first-and-second  a fresh data folder with --yes, then a second start with the same folder
#   decline           --decline-privacy: quits at the agreement, before the main scene
#   end-of-input      no --yes: an unusable answer asks again, "y" agrees, the end of input says no
#   nginx             the whole run with the content served by nginx
#   offline           --offline: the packages shipped in the streaming-assets folder, no download
#   terminal          through a pseudo-terminal: the progress bar is redrawn in place
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")

function(run_client out_var err_var rc_var)
    set(input /dev/null)
    if(DEFINED INPUT_TEXT)
        file(WRITE "${WORK}.input" "${INPUT_TEXT}")
        set(input "${WORK}.input")
    endif()
    execute_process(COMMAND "${CLIENT}" --seconds 40 --data "${WORK}" ${ARGN} INPUT_FILE "${input}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${err_var} "${err}" PARENT_SCOPE)
    set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

function(expect_rc rc wanted out err)
    if(NOT "${rc}" STREQUAL "${wanted}")
        message(FATAL_ERROR "client exited with ${rc}, wanted ${wanted}\n${out}\n${err}")
    endif()
endfunction()

# Each text must be present, in this order.
function(expect_in_order text)
    set(from 0)
    foreach(expected IN LISTS ARGN)
        string(SUBSTRING "${text}" ${from} -1 rest)
        string(FIND "${rest}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "output lacks '${expected}' (in this place):\n${text}")
        endif()
        math(EXPR from "${from} + ${at}")
    endforeach()
endfunction()

function(expect_absent text)
    foreach(unexpected IN LISTS ARGN)
        string(FIND "${text}" "${unexpected}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "output has '${unexpected}':\n${text}")
        endif()
    endforeach()
endfunction()

# The game's part, whatever the sample game does: its entry ran (its "Startup" log line), it
# talked to the game server over the main channel ("Response:" lines), and it quit cleanly: the
# log flush (its record closes Log.txt) before the game's "OnAppQuit".
function(expect_clean_quit out)
    expect_in_order("${out}" "加载完成正在启动..." ": Startup" "Response:" "OnAppQuit")
    file(READ "${WORK}/Log.txt" log)
    expect_in_order("${log}" ": Startup" "应用程序结束")
    expect_absent("${log}" "OnAppQuit")
endfunction()

# The sample game played through: signed in through the store sandbox, logged in, a battle
# with its result reported, a purchase verified by the game server, then its own quit.
function(expect_whole_game out)
    expect_in_order("${out}" "game: signed in as account" "game: logged in as" "game: battle over after"
                    "game: battle reported" "game: purchase" "verified" "game: quitting")
endfunction()

set(agreement "== 用户协议与隐私政策 ==" "link: 《用户协议》 https://example.com/user-agreement"
              "link: 《隐私政策》 https://example.com/privacy" "Do you agree?")
set(permissions "permission requested: android.permission.READ_PHONE_STATE"
                "permission requested: android.permission.WRITE_EXTERNAL_STORAGE")
set(logos "logo: Logos/Publisher" "logo: Logos/Studio")

if(MODE STREQUAL "first-and-second")
    run_client(out err rc --yes --log)
    expect_rc("${rc}" 0 "${out}" "${err}")
    expect_in_order("${out}" ${agreement} "y (--yes)" ${permissions} ${logos} "正在加载..." "补丁流程更新完毕！"
                    "加载完成正在启动...")
    expect_clean_quit("${out}")
    expect_whole_game("${out}")
    # The sequence reached its store SDK step (a warning, on stderr).
    expect_in_order("${err}" "初始化成功QOVSDK")
    # Off a terminal the progress is plain lines: no carriage returns, no bar, few lines.
    expect_in_order("${out}" "[box] 检测到可更新资源" "y (--yes)" "progress 100%")
    expect_absent("${out}" "\r" "[#")
    execute_process(COMMAND sqlite3 "${WORK}/prefs.sqlite3" "SELECT value FROM prefs WHERE key='PRIVACY_STATE_KEY'"
                    OUTPUT_VARIABLE stored OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE sqlite_rc)
    if(NOT sqlite_rc EQUAL 0 OR NOT stored STREQUAL "1")
        message(FATAL_ERROR "PRIVACY_STATE_KEY is '${stored}' (sqlite3: ${sqlite_rc}), wanted 1")
    endif()

    # The --yes sequence (sample/play/yes.txt): the identity form, a battle won, a purchase, the
    # settings changed to music 5, effects 8 and English.
    expect_in_order("${out}" "[input] 姓名" "1 测试玩家" "game: identity check passed" "game: battle over after 7 rounds"
                    ": won" "game: battle reported, reward 30 gold" "[slider] 音乐音量 = 10 (0 to 10)" "1 5"
                    "音乐 5/10  音效 8/10" "game: language English" "Music 5/10  Effects 8/10" "Language: English"
                    "game: lobby choice quit")

    # Second start, same folder: straight to the logos, nothing to download, no question; the
    # choices from a play file: the settings as they were left, a battle lost, a purchase
    # cancelled, quit.
    run_client(out err rc --log --play "${PLAYS}/second-start.txt")
    expect_rc("${rc}" 0 "${out}" "${err}")
    expect_absent("${out}" "Do you agree?" "permission requested" "[box]" "progress ")
    expect_in_order("${out}" ${logos} "没有发现需要下载的资源" "补丁流程更新完毕！")
    expect_clean_quit("${out}")
    expect_in_order("${out}" "game: fast sign-in" "Lobby" "Language: English" "[slider] Music volume = 5 (0 to 10)"
                    "[slider] Effects volume = 8 (0 to 10)" "game: battle over after"
                    ": lost" "game: battle reported, reward 0 gold" "[button] Cancel"
                    "game: purchase of com.sample.gem60 cancelled by the player" "Purchase cancelled"
                    "game: lobby choice quit" "game: quitting")
elseif(MODE STREQUAL "decline")
    run_client(out err rc --decline-privacy)
    expect_rc("${rc}" 3 "${out}" "${err}")
    expect_in_order("${out}" ${agreement} "n (--decline-privacy)" "privacy agreement declined: quitting")
    expect_in_order("${err}" "qov_client: the privacy agreement was declined")
    # The main scene never loaded: no logos, no start-up screen, no App (it opens Log.txt).
    expect_absent("${out}" "permission requested" "logo:" "正在加载...")
    if(EXISTS "${WORK}/Log.txt")
        message(FATAL_ERROR "the main scene's App ran after the agreement was declined")
    endif()
elseif(MODE STREQUAL "end-of-input")
    set(INPUT_TEXT "maybe\ny\n")
    run_client(out err rc)
    expect_rc("${rc}" 3 "${out}" "${err}")
    expect_in_order("${out}" "Do you agree?" "please answer y or n" "y" ${permissions} ${logos}
                    "[box] 检测到可更新资源" "[y] 确定  [n] 退出" "n (end of input)")
    expect_in_order("${err}" "qov_client: the player declined")
    expect_absent("${out}" "progress " "加载完成正在启动...")
elseif(MODE STREQUAL "nginx")
    if(NOT EXISTS /usr/sbin/nginx)
        message(FATAL_ERROR "nginx is not installed (scripts/setup.sh installs nginx-light)")
    endif()
    run_client(out err rc --yes --nginx --log)
    expect_rc("${rc}" 0 "${out}" "${err}")
    expect_in_order("${out}" "补丁流程更新完毕！" "加载完成正在启动...")
    expect_clean_quit("${out}")
    expect_whole_game("${out}")
    file(READ "${WORK}/nginx/access.log" access)
    expect_in_order("${access}" "GET /remote/inner_test" "GET /inner_test/1.0.0/Android/")
    # Stopped gracefully at exit: nginx removes its pid file when it quits.
    if(EXISTS "${WORK}/nginx/nginx.pid")
        message(FATAL_ERROR "nginx was not stopped at exit")
    endif()
elseif(MODE STREQUAL "offline")
    run_client(out err rc --yes --offline --log)
    expect_rc("${rc}" 0 "${out}" "${err}")
    expect_in_order("${out}" ${logos} "正在加载..." "资源系统运行模式：Offline" "加载完成正在启动...")
    expect_absent("${out}" "[box]" "progress " "开始补丁更新")
    expect_clean_quit("${out}")
    if(NOT EXISTS "${WORK}/StreamingAssets/Bundles/inner_test/1.0.0/Android")
        message(FATAL_ERROR "the shipped packages are not in the streaming-assets folder")
    endif()
elseif(MODE STREQUAL "terminal")
    execute_process(COMMAND script -qec "'${CLIENT}' --yes --seconds 40 --data '${WORK}'" /dev/null
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    expect_rc("${rc}" 0 "${out}" "${err}")
    # Redrawn in place: carriage return, erase to the end of the line, the bar.
    string(ASCII 27 esc)
    # (One text per call: an unbalanced "[" would join list items.)
    expect_in_order("${out}" "[box] 检测到可更新资源")
    expect_in_order("${out}" "\r${esc}[K[####################] 100%")
    expect_in_order("${out}" "加载完成正在启动...")
    expect_absent("${out}" "progress 100%")
elseif(MODE STREQUAL "devtool")
    # The developer tool starts with the store SDK and its page address (with the access
    # token) is printed; the game still plays through and quits.
    run_client(out err rc --yes --devtool)
    expect_rc("${rc}" 0 "${out}" "${err}")
    expect_in_order("${out}" "资源加载完成!!!" "developer tool: http://127.0.0.1:" "/?token=" "game: Startup"
                    "game: quitting")
    file(READ "${WORK}/Log.txt" log)
    string(REGEX MATCH "token=[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]" leaked "${log}")
    if(leaked)
        message(FATAL_ERROR "the developer tool's access token reached Log.txt")
    endif()
else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
