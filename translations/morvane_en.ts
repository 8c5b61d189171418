<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>morvane::BatchController</name>
    <message>
        <source>任务%1 输出未核对：%2</source>
        <translation>Task %1 output not checked: %2</translation>
    </message>
    <message>
        <source>任务%1 没有缺帧，无需渲染</source>
        <translation>Task %1 has no missing frames, nothing to render</translation>
    </message>
    <message numerus="yes">
        <source>任务%1 坏帧 %n：%2</source>
        <translation>
            <numerusform>Task %1: %n bad frame: %2</numerusform>
            <numerusform>Task %1: %n bad frames: %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>任务%1 仅渲染缺帧 %n：%2</source>
        <translation>
            <numerusform>Task %1: rendering only the %n missing frame: %2</numerusform>
            <numerusform>Task %1: rendering only the %n missing frames: %2</numerusform>
        </translation>
    </message>
    <message>
        <source>已重新接管农场批次 %1</source>
        <translation>Reattached to farm batch %1</translation>
    </message>
    <message>
        <source>任务%1 未加入队列：%2</source>
        <translation>Task %1 not queued: %2</translation>
    </message>
    <message numerus="yes">
        <source>已加入队列 %n 个任务：%1</source>
        <translation>
            <numerusform>Queued %n task: %1</numerusform>
            <numerusform>Queued %n tasks: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>、</source>
        <comment>between script names</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>任务%1 已移除，停止其渲染</source>
        <translation>Task %1 removed, stopping its render</translation>
    </message>
    <message>
        <source>任务%1 已由用户停止</source>
        <translation>Task %1 stopped by user</translation>
    </message>
    <message numerus="yes">
        <source>已重新排队 %n 个任务，下次开始时渲染</source>
        <translation>
            <numerusform>Requeued %n task for the next render</numerusform>
            <numerusform>Requeued %n tasks for the next render</numerusform>
        </translation>
    </message>
    <message>
        <source>没有失败的任务需要重新渲染</source>
        <translation>No failed tasks to render again</translation>
    </message>
    <message numerus="yes">
        <source>重新渲染失败任务 %n 个</source>
        <translation>
            <numerusform>Rendering %n failed task again</numerusform>
            <numerusform>Rendering %n failed tasks again</numerusform>
        </translation>
    </message>
    <message>
        <source>已暂停：正在渲染的任务继续，不再开始新任务</source>
        <translation>Paused: running tasks carry on, no new task starts</translation>
    </message>
    <message>
        <source>已继续：等待中的任务按顺序开始</source>
        <translation>Resumed: waiting tasks start in order</translation>
    </message>
    <message>
        <source>任务%1 未生成预览视频：只有已完成的任务可以生成</source>
        <translation>Task %1: no preview movie: only finished tasks can have one</translation>
    </message>
    <message>
        <source>任务%1 未生成预览视频：帧范围或脚本无效</source>
        <translation>Task %1: no preview movie: the frame range or the script is not valid</translation>
    </message>
    <message>
        <source>渲染被用户取消</source>
        <translation>Render cancelled by user</translation>
    </message>
</context>
<context>
    <name>morvane::BatchEngine</name>
    <message numerus="yes">
        <source>任务%1 分块 %2 无许可：等待 %n 秒后重试</source>
        <translation>
            <numerusform>Task %1 chunk %2: no licence, retrying in %n second</numerusform>
            <numerusform>Task %1 chunk %2: no licence, retrying in %n seconds</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>任务%1 分块 %2 无许可：共用本任务正在进行的许可等待，%n 秒后重试</source>
        <translation>
            <numerusform>Task %1 chunk %2: no licence, sharing the task&apos;s licence wait, retrying in %n second</numerusform>
            <numerusform>Task %1 chunk %2: no licence, sharing the task&apos;s licence wait, retrying in %n seconds</numerusform>
        </translation>
    </message>
    <message>
        <source>任务%1 分块 %2 无许可：本任务等待后仍无许可，不再等待，立即重试</source>
        <translation>Task %1 chunk %2: still no licence after the task&apos;s wait, retrying now without waiting</translation>
    </message>
</context>
<context>
    <name>morvane::BatchEstimate</name>
    <message>
        <source>剩余 %1 · 约 %2 完成</source>
        <translation>%1 left · done about %2</translation>
    </message>
</context>
<context>
    <name>morvane::BatchMessages</name>
    <message>
        <source>开始 任务%1 - %2</source>
        <translation>Starting task %1 - %2</translation>
    </message>
    <message>
        <source>任务%1 已取消 (ret=%2, frames=%3)</source>
        <translation>Task %1 cancelled (ret=%2, frames=%3)</translation>
    </message>
    <message>
        <source>任务%1 渲染失败 (ret=%2, frames=%3) 用时 %4s</source>
        <translation>Task %1 failed (ret=%2, frames=%3) after %4s</translation>
    </message>
    <message>
        <source>完成 任务%1 用时 %2s (帧数 %3)</source>
        <translation>Finished task %1 in %2s (frames: %3)</translation>
    </message>
    <message>
        <source>%1，详细日志已写入 %2</source>
        <translation>%1, full log written to %2</translation>
    </message>
    <message>
        <source>%1，%2，详细日志已写入 %3</source>
        <translation>%1, %2, full log written to %3</translation>
    </message>
    <message>
        <source>收到停止渲染指令，正在终止任务…</source>
        <translation>Stop requested, ending the tasks…</translation>
    </message>
    <message>
        <source>任务渲染完成</source>
        <translation>Render finished</translation>
    </message>
    <message>
        <source>选中任务渲染完成</source>
        <translation>Selected tasks rendered</translation>
    </message>
    <message>
        <source>全部渲染完成</source>
        <translation>All tasks rendered</translation>
    </message>
</context>
<context>
    <name>morvane::BatchRecord</name>
    <message>
        <source>不是整数</source>
        <translation>is not a whole number</translation>
    </message>
    <message>
        <source>超出范围（%1 到 %2）</source>
        <translation>is out of range (%1 to %2)</translation>
    </message>
    <message>
        <source>不是文字</source>
        <translation>is not text</translation>
    </message>
    <message>
        <source>过长</source>
        <translation>is too long</translation>
    </message>
    <message>
        <source>含控制字符</source>
        <translation>holds control characters</translation>
    </message>
    <message>
        <source>不是列表</source>
        <translation>is not a list</translation>
    </message>
    <message>
        <source>项数不对（%1 到 %2 项）</source>
        <translation>has the wrong number of items (%1 to %2)</translation>
    </message>
    <message>
        <source>不是对象</source>
        <translation>is not an object</translation>
    </message>
    <message>
        <source>起始帧大于结束帧</source>
        <translation>starts after its last frame</translation>
    </message>
    <message>
        <source>超出任务的帧范围</source>
        <translation>is outside the task&apos;s frame range</translation>
    </message>
    <message>
        <source>不是 .nk 脚本的完整路径</source>
        <translation>is not the full path of a .nk script</translation>
    </message>
    <message>
        <source>不是节点名</source>
        <translation>is not a node name</translation>
    </message>
    <message>
        <source>帧范围不对</source>
        <translation>has a bad frame range</translation>
    </message>
    <message>
        <source>不是真假值</source>
        <translation>is not true or false</translation>
    </message>
    <message>
        <source>不是记录里的任务</source>
        <translation>is not a task of the record</translation>
    </message>
    <message>
        <source>不是 Slurm 作业号</source>
        <translation>is not a Slurm job ID</translation>
    </message>
    <message>
        <source>记录超过 %1 MiB</source>
        <translation>record is over %1 MiB</translation>
    </message>
    <message>
        <source>不是 JSON 对象</source>
        <translation>not a JSON object</translation>
    </message>
    <message>
        <source>started 不是时间</source>
        <translation>started is not a time</translation>
    </message>
    <message>
        <source>updated 不是时间</source>
        <translation>updated is not a time</translation>
    </message>
    <message>
        <source>rules.errors_fail 不是真假值</source>
        <translation>rules.errors_fail is not true or false</translation>
    </message>
    <message>
        <source>rules.licence_wait 超出范围</source>
        <translation>rules.licence_wait is out of range</translation>
    </message>
    <message>
        <source>任务行 %1 重复</source>
        <translation>task row %1 appears twice</translation>
    </message>
    <message>
        <source>jobs[%1].number 重复</source>
        <translation>jobs[%1].number appears twice</translation>
    </message>
    <message>
        <source>作业元素超过 %1 个</source>
        <translation>over %1 job elements</translation>
    </message>
    <message>
        <source>batch.json 不在批次文件夹内</source>
        <translation>batch.json is outside the batch folder</translation>
    </message>
    <message>
        <source>农场批次记录不可用，不接管：%1（%2）</source>
        <translation>Farm batch record unusable, not taken over: %1 (%2)</translation>
    </message>
    <message>
        <source>脚本不存在：%1</source>
        <translation>script not found: %1</translation>
    </message>
    <message>
        <source>%1 指向批次文件夹之外</source>
        <translation>%1 points outside the batch folder</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <comment>a script and its frames</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>等 %1 个脚本</source>
        <translation>%1 scripts in all</translation>
    </message>
    <message>
        <source>脚本：%1
共 %2 帧，%3 个 Slurm 作业
开始于 %4，留下于 %5</source>
        <translation>Scripts: %1
Frames: %2, Slurm jobs: %3
Started %4, last updated %5</translation>
    </message>
    <message>
        <source>、</source>
        <comment>between scripts</comment>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>morvane::BatchStatusBar</name>
    <message>
        <source>%v/%m 帧 (%p%)</source>
        <translation>%v/%m frames (%p%)</translation>
    </message>
    <message>
        <source>已暂停 · 正在渲染的任务继续，新任务暂不开始</source>
        <translation>Paused · running tasks go on, no new task starts</translation>
    </message>
    <message>
        <source>微信公众号：Ostrevan · 淘宝店铺：Ostrevan</source>
        <translation>WeChat: Ostrevan · Taobao shop: Ostrevan</translation>
    </message>
    <message>
        <source>Author：Pellandry</source>
        <translation>Author: Pellandry</translation>
    </message>
    <message>
        <source>任务%1：%2</source>
        <translation>Task %1: %2</translation>
    </message>
    <message>
        <source>%1 · %v/%m 帧 (%p%)</source>
        <translation>%1 · %v/%m frames (%p%)</translation>
    </message>
    <message>
        <source>渲染被用户取消</source>
        <translation>Render cancelled by user</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>%1，用时 %2 秒</source>
        <translation>%1 in %2 s</translation>
    </message>
    <message>
        <source>%1 · %2 个失败 · %v/%m 帧</source>
        <translation>%1 · %2 failed · %v/%m frames</translation>
    </message>
    <message>
        <source>%1 · %v/%m 帧</source>
        <translation>%1 · %v/%m frames</translation>
    </message>
    <message>
        <source>%1，%2</source>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>morvane::CliHistory</name>
    <message>
        <source>未结束</source>
        <translation>not ended</translation>
    </message>
    <message>
        <source>并行</source>
        <translation>parallel</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>sequential</translation>
    </message>
    <message>
        <source>农场（Slurm）</source>
        <translation>farm (Slurm)</translation>
    </message>
    <message>
        <source>%1 个任务：完成 %2，失败 %3，取消 %4</source>
        <translation>%1 tasks: %2 done, %3 failed, %4 cancelled</translation>
    </message>
    <message>
        <source>批次 %1 · %2 · %3 · %4 · 用时 %5</source>
        <translation>Batch %1 · %2 · %3 · %4 · took %5</translation>
    </message>
    <message>
        <source>（没有日志文件）</source>
        <translation>(no log file)</translation>
    </message>
    <message>
        <source>（文件已不存在）</source>
        <translation> (file no longer there)</translation>
    </message>
    <message>
        <source>无法读取历史记录：%1</source>
        <translation>Cannot read the history: %1</translation>
    </message>
    <message>
        <source>历史记录中没有批次 %1</source>
        <translation>The history has no batch %1</translation>
    </message>
    <message>
        <source>没有符合条件的批次。</source>
        <translation>No batch matches.</translation>
    </message>
    <message>
        <source>还没有渲染记录。</source>
        <translation>Nothing has been rendered yet.</translation>
    </message>
    <message>
        <source>第 %1 次 %2</source>
        <translation>attempt %1 %2</translation>
    </message>
</context>
<context>
    <name>morvane::CliInputs</name>
    <message>
        <source>起始帧不是合法整数</source>
        <translation>First frame is not a valid integer</translation>
    </message>
    <message>
        <source>结束帧不是合法整数</source>
        <translation>Last frame is not a valid integer</translation>
    </message>
    <message>
        <source>帧范围超过 %1 帧</source>
        <translation>Frame range is longer than %1 frames</translation>
    </message>
    <message>
        <source>脚本不存在</source>
        <translation>Script not found</translation>
    </message>
    <message>
        <source>名称不是有效的 UTF-8 编码，无法安全打开（请先改名）：%1</source>
        <translation>Name is not valid UTF-8 and cannot be opened safely (rename it first): %1</translation>
    </message>
    <message>
        <source>不是可读的脚本或文件夹：%1</source>
        <translation>Not a readable script or folder: %1</translation>
    </message>
    <message numerus="yes">
        <source>文件夹中有 %n 个脚本的路径不是有效的 UTF-8 编码，无法安全打开（请先改名）：%1</source>
        <translation>
            <numerusform>The path of %n script in the folder is not valid UTF-8 and cannot be opened safely (rename it first): %1</numerusform>
            <numerusform>The paths of %n scripts in the folder are not valid UTF-8 and cannot be opened safely (rename them first): %1</numerusform>
        </translation>
    </message>
    <message>
        <source>文件夹中没有 .nk 脚本：%1</source>
        <translation>No .nk scripts in the folder: %1</translation>
    </message>
    <message>
        <source>不是 .nk 脚本：%1</source>
        <translation>Not a .nk script: %1</translation>
    </message>
    <message>
        <source>任务列表无法读取：%1（%2）</source>
        <translation>Cannot read the task list: %1 (%2)</translation>
    </message>
    <message>
        <source>任务列表格式不对：%1</source>
        <translation>The task list is malformed: %1</translation>
    </message>
    <message>
        <source>任务列表中没有任务：%1</source>
        <translation>The task list holds no tasks: %1</translation>
    </message>
    <message>
        <source>任务列表第 %1 项没有脚本路径：%2</source>
        <translation>Task list entry %1 has no script path: %2</translation>
    </message>
    <message>
        <source>起始帧 %1 大于结束帧 %2：%3</source>
        <translation>First frame %1 is after last frame %2: %3</translation>
    </message>
    <message>
        <source>脚本不存在：%1</source>
        <translation>Script not found: %1</translation>
    </message>
    <message>
        <source>脚本中没有 Write 节点 %1：%2</source>
        <translation>No Write node %1 in the script: %2</translation>
    </message>
    <message>
        <source>脚本中没有 Write 节点：%1</source>
        <translation>No Write node in the script: %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>任务%1 与任务%2 输出重叠：%3，%4（%5）</source>
        <translation>Tasks %1 and %2 write the same output: %3, %4 (%5)</translation>
    </message>
</context>
<context>
    <name>morvane::CliOptions</name>
    <message>
        <source>用法：
  morvane-cli render [选项] 路径…   渲染这些 .nk 脚本和文件夹中的脚本
  morvane-cli render --tasks 文件 [选项]
  morvane-cli scan [--json] 路径…   列出脚本的帧范围和 Write 节点
  morvane-cli history [--json] [--last N] [--failed] [--script 文字]
                                     列出最近的渲染批次及其任务
  morvane-cli history --batch 编号    一个批次的任务、结果和日志文件
  morvane-cli --help | --version

任何命令都可加 --lang zh_CN|en：界面语言（默认跟随 LANG / LC_ALL）。
“morvane-cli render --help” 列出渲染的全部选项。
</source>
        <translation>Usage:
  morvane-cli render [options] path…   render these .nk scripts and the scripts in these folders
  morvane-cli render --tasks file [options]
  morvane-cli scan [--json] path…   list the scripts&apos; frame ranges and Write nodes
  morvane-cli history [--json] [--last N] [--failed] [--script text]
                                     list the newest render batches and their tasks
  morvane-cli history --batch id    one batch&apos;s tasks, results and log files
  morvane-cli --help | --version

Any command takes --lang zh_CN|en: the interface language (default: from LANG / LC_ALL).
&quot;morvane-cli render --help&quot; lists every render option.
</translation>
    </message>
    <message>
        <source>界面语言：zh_CN 或 en（默认跟随 LANG / LC_ALL）</source>
        <translation>Interface language: zh_CN or en (default: from LANG / LC_ALL)</translation>
    </message>
    <message>
        <source>--lang 只接受 zh_CN 或 en</source>
        <translation>--lang takes only zh_CN or en</translation>
    </message>
    <message>
        <source>--%1 需要 %2 到 %3 之间的整数：%4</source>
        <translation>--%1 needs a whole number from %2 to %3: %4</translation>
    </message>
    <message>
        <source>渲染 .nk 脚本，与窗口相同的规则、日志和判定。</source>
        <translation>Renders .nk scripts with the same rules, log and verdicts as the window.</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>path</translation>
    </message>
    <message>
        <source>.nk 脚本或文件夹</source>
        <translation>.nk scripts or folders</translation>
    </message>
    <message>
        <source>[路径…]</source>
        <translation>[path…]</translation>
    </message>
    <message>
        <source>渲染任务列表文件（窗口自动保存的格式）</source>
        <translation>Render the tasks of a task list file (the window&apos;s autosave format)</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>Nuke 可执行文件</source>
        <translation>Nuke executable</translation>
    </message>
    <message>
        <source>Nuke 的附加参数</source>
        <translation>Extra arguments for Nuke</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>args</translation>
    </message>
    <message>
        <source>同时渲染的任务数</source>
        <translation>Number of tasks rendered at once</translation>
    </message>
    <message>
        <source>按顺序逐个渲染</source>
        <translation>Render the tasks one after another</translation>
    </message>
    <message>
        <source>所有脚本的帧范围</source>
        <translation>Frame range for every script</translation>
    </message>
    <message>
        <source>要渲染的 Write 节点</source>
        <translation>Write node to render</translation>
    </message>
    <message>
        <source>每次 Nuke 调用渲染的帧数（0 为整段）</source>
        <translation>Frames per Nuke call (0 for the whole range)</translation>
    </message>
    <message>
        <source>失败重试次数（0–10）</source>
        <translation>Retries after a failure (0–10)</translation>
    </message>
    <message>
        <source>无输出多少秒视为卡住（0 为不限）</source>
        <translation>Seconds without output before a task counts as stalled (0 for no limit)</translation>
    </message>
    <message>
        <source>输出报错视为失败</source>
        <translation>Errors in Nuke&apos;s output fail the task</translation>
    </message>
    <message>
        <source>帧齐全时输出报错不算失败</source>
        <translation>Errors in Nuke&apos;s output do not fail a task whose frames are all there</translation>
    </message>
    <message>
        <source>在标准输出逐行输出 JSON 事件</source>
        <translation>Write JSON events to standard output, one per line</translation>
    </message>
    <message>
        <source>渲染日志文件（默认为窗口的当日日志）</source>
        <translation>Render log file (default: the window&apos;s log for the day)</translation>
    </message>
    <message>
        <source>只列出将要运行的 Nuke 命令</source>
        <translation>Only list the Nuke commands that would run</translation>
    </message>
    <message>
        <source>提交到渲染农场（slurm）</source>
        <translation>Submit to a render farm (slurm)</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>type</translation>
    </message>
    <message>
        <source>农场文件夹（各节点上路径相同）</source>
        <translation>Farm folder (same path on every node)</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>folder</translation>
    </message>
    <message>
        <source>Slurm 分区</source>
        <translation>Slurm partition</translation>
    </message>
    <message>
        <source>sbatch 的附加参数</source>
        <translation>Extra arguments for sbatch</translation>
    </message>
    <message>
        <source>每个农场任务占用的 Slurm 许可证（如 nuke_r:1）</source>
        <translation>Slurm licenses each farm task takes (e.g. nuke_r:1)</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>list</translation>
    </message>
    <message>
        <source>没有要渲染的脚本：请给出路径或 --tasks 文件</source>
        <translation>Nothing to render: give paths or a --tasks file</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>--threads 与 --sequential 不能同时使用</source>
        <translation>--threads and --sequential cannot be used together</translation>
    </message>
    <message>
        <source>--frames 需要 FIRST-LAST 形式的帧范围：%1</source>
        <translation>--frames needs a frame range as FIRST-LAST: %1</translation>
    </message>
    <message>
        <source>--errors-fail 与 --no-errors-fail 不能同时使用</source>
        <translation>--errors-fail and --no-errors-fail cannot be used together</translation>
    </message>
    <message>
        <source>--farm 只支持 slurm：%1</source>
        <translation>--farm supports only slurm: %1</translation>
    </message>
    <message>
        <source>列出脚本的帧范围和 Write 节点，与表格所示相同。</source>
        <translation>Lists each script&apos;s frame range and Write nodes, as the table shows them.</translation>
    </message>
    <message>
        <source>路径…</source>
        <translation>path…</translation>
    </message>
    <message>
        <source>每个脚本输出一行 JSON</source>
        <translation>One line of JSON per script</translation>
    </message>
    <message>
        <source>没有要列出的脚本</source>
        <translation>No scripts to list</translation>
    </message>
    <message>
        <source>列出历史记录中的渲染批次（最新的在前）及其任务。</source>
        <translation>List the render batches in the history (newest first) with their tasks.</translation>
    </message>
    <message>
        <source>每个批次、任务输出一行 JSON</source>
        <translation>one JSON line per batch and task</translation>
    </message>
    <message>
        <source>列出最近的 N 个批次（默认 10）</source>
        <translation>list the newest N batches (default 10)</translation>
    </message>
    <message>
        <source>只列出有失败任务的批次和失败的任务</source>
        <translation>only batches with a failed task, and only the failed tasks</translation>
    </message>
    <message>
        <source>只列出脚本路径含此文字的任务</source>
        <translation>only tasks whose script path holds this text</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>text</translation>
    </message>
    <message>
        <source>只列出这个批次的任务，以及各次尝试的日志文件</source>
        <translation>only this batch&apos;s tasks, with each attempt&apos;s log file</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>id</translation>
    </message>
    <message>
        <source>history 不接受路径：%1</source>
        <translation>history takes no paths: %1</translation>
    </message>
    <message>
        <source>--batch 需要一个批次编号（正整数）：%1</source>
        <translation>--batch needs a batch id (a positive integer): %1</translation>
    </message>
    <message>
        <source>缺少命令</source>
        <translation>Missing command</translation>
    </message>
    <message>
        <source>未知命令：%1</source>
        <translation>Unknown command: %1</translation>
    </message>
</context>
<context>
    <name>morvane::CliOutput</name>
    <message>
        <source>morvane-cli：%1</source>
        <translation>morvane-cli: %1</translation>
    </message>
    <message>
        <source>标准输出已关闭</source>
        <translation>Standard output is closed</translation>
    </message>
    <message>
        <source>标准输出无法写入：%1</source>
        <translation>Cannot write to standard output: %1</translation>
    </message>
</context>
<context>
    <name>morvane::CliRender</name>
    <message numerus="yes">
        <source>命令行渲染：共 %n 个任务，%1 帧</source>
        <translation>
            <numerusform>Command-line render: %n task, %1 frames</numerusform>
            <numerusform>Command-line render: %n tasks, %1 frames</numerusform>
        </translation>
    </message>
    <message>
        <source>日志写入失败：%1</source>
        <translation>Could not write to the log: %1</translation>
    </message>
    <message>
        <source>%1，停止渲染</source>
        <translation>%1, stopping the render</translation>
    </message>
    <message>
        <source>%1，渲染已停止</source>
        <translation>%1, render stopped</translation>
    </message>
    <message>
        <source>渲染被用户取消</source>
        <translation>Render cancelled by the user</translation>
    </message>
    <message>
        <source>%1，用时 %2 秒</source>
        <translation>%1, took %2 s</translation>
    </message>
    <message>
        <source>%1，用时 %2 秒，%3</source>
        <translation>%1, took %2 s, %3</translation>
    </message>
    <message>
        <source>日志：%1</source>
        <translation>Log: %1</translation>
    </message>
    <message>
        <source>没有要渲染的任务</source>
        <translation>No tasks to render</translation>
    </message>
    <message>
        <source>没有渲染任何任务。</source>
        <translation>Nothing was rendered.</translation>
    </message>
    <message>
        <source>日志文件无法追加写入：%1（%2）</source>
        <translation>Cannot append to the log file: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>morvane::CliScan</name>
    <message>
        <source>（无 Write 节点）</source>
        <translation>(no Write node)</translation>
    </message>
</context>
<context>
    <name>morvane::CommandLine</name>
    <message>
        <source>未知选项：%1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>选项 %1 只能给一次</source>
        <translation>Option %1 can only be given once</translation>
    </message>
    <message>
        <source>--frames 缺少帧范围（FIRST-LAST）</source>
        <translation>--frames needs a frame range (FIRST-LAST)</translation>
    </message>
    <message>
        <source>--node 缺少 Write 节点名</source>
        <translation>--node needs a Write node name</translation>
    </message>
    <message>
        <source>--frames：%1</source>
        <translation>--frames: %1</translation>
    </message>
    <message>
        <source>--node 的节点名为空</source>
        <translation>--node: the node name is empty</translation>
    </message>
    <message>
        <source>--node 的节点名无效（含控制字符或超过 %1 个字符）</source>
        <translation>--node: invalid node name (control characters or more than %1 characters)</translation>
    </message>
    <message>
        <source>%1 需要至少一个脚本路径</source>
        <translation>%1 needs at least one script path</translation>
    </message>
    <message>
        <source>用法：morvane [--frames FIRST-LAST] [--node NAME] [--] 路径…
  --frames FIRST-LAST  新任务的帧范围（一个数 N 即 N-N）
  --node NAME          新任务要渲染的 Write 节点
  路径可以是 .nk 脚本或文件夹；已有窗口时交给该窗口。
</source>
        <translation>Usage: morvane [--frames FIRST-LAST] [--node NAME] [--] PATH…
  --frames FIRST-LAST  frame range of the new tasks (a single N means N-N)
  --node NAME          Write node the new tasks render
  PATH is a .nk script or a folder; handed to the open window if there is one.
</translation>
    </message>
    <message>
        <source>morvane：%1</source>
        <translation>morvane: %1</translation>
    </message>
</context>
<context>
    <name>morvane::ConvertDialog</name>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>排队</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>进行中</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>目标是本批的输入文件</source>
        <translation>the destination is an input of this batch</translation>
    </message>
    <message>
        <source>目标与第 %1 行的输出相同</source>
        <translation>the destination is the output of row %1</translation>
    </message>
    <message>
        <source>目标已存在</source>
        <translation>the destination already exists</translation>
    </message>
    <message>
        <source>[提示] 第 %1 行：%2（%3），改为：%4</source>
        <translation>[Note] Row %1: %2 (%3), writing to %4 instead</translation>
    </message>
    <message>
        <source>超快 (尺寸最大)</source>
        <translation>Ultrafast (largest file)</translation>
    </message>
    <message>
        <source>特快</source>
        <translation>Superfast</translation>
    </message>
    <message>
        <source>更快</source>
        <translation>Faster</translation>
    </message>
    <message>
        <source>快</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>中等 (默认)</source>
        <translation>Medium (default)</translation>
    </message>
    <message>
        <source>慢 (更高画质)</source>
        <translation>Slow (better quality)</translation>
    </message>
    <message>
        <source>更慢</source>
        <translation>Slower</translation>
    </message>
    <message>
        <source>极慢 (最优画质)</source>
        <translation>Very slow (best quality)</translation>
    </message>
    <message>
        <source>视频批量格式转换 (Ostrevan)</source>
        <translation>Batch Video Converter (Ostrevan)</translation>
    </message>
    <message>
        <source>文件列表</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>添加文件 / 文件夹…</source>
        <translation>Add Files / Folder…</translation>
    </message>
    <message>
        <source>删除所选</source>
        <translation>Remove Selected</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>输出目录:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>输入路径: </source>
        <translation>Input: </translation>
    </message>
    <message>
        <source>输出路径: </source>
        <translation>Output: </translation>
    </message>
    <message>
        <source>运行日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>清空日志</source>
        <translation>Clear Log</translation>
    </message>
    <message>
        <source>开始转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>总体进度:</source>
        <translation>Overall:</translation>
    </message>
    <message>
        <source>[%1] 转换已停止</source>
        <translation>[%1] Conversion stopped</translation>
    </message>
    <message>
        <source>正在转换</source>
        <translation>Converting</translation>
    </message>
    <message>
        <source>当前正在转换视频。是否停止转换并退出？
未完成的输出文件将被删除。</source>
        <translation>Videos are being converted. Stop the conversion and quit?
Unfinished output files will be deleted.</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>输入文件</source>
        <translation>Input file</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>输出文件</source>
        <translation>Output file</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>转换参数</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>copy  —  直接复制原视频</source>
        <translation>copy  —  Keep the video stream</translation>
    </message>
    <message>
        <source>调整分辨率</source>
        <translation>Resize</translation>
    </message>
    <message>
        <source>重设 FPS</source>
        <translation>Set FPS</translation>
    </message>
    <message>
        <source>封装格式:</source>
        <translation>Container:</translation>
    </message>
    <message>
        <source>视频编码:</source>
        <translation>Video codec:</translation>
    </message>
    <message>
        <source>音频编码:</source>
        <translation>Audio codec:</translation>
    </message>
    <message>
        <source>比特率:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>提示：CRF 数值越低→画质越高、文件越大；Preset 越慢→编码效率高、文件更小</source>
        <translation>Tip: a lower CRF gives better quality and larger files; a slower preset compresses better and gives smaller files</translation>
    </message>
    <message>
        <source>GIF 模式：CRF/音频已禁用</source>
        <translation>GIF mode: CRF and audio are disabled</translation>
    </message>
    <message>
        <source>添加文件…</source>
        <translation>Add Files…</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>Add Folder…</translation>
    </message>
    <message>
        <source>选择视频</source>
        <translation>Choose Videos</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>选择输出目录</source>
        <translation>Choose Output Folder</translation>
    </message>
    <message numerus="yes">
        <source>[%1] 任务启动，共 %n 项</source>
        <translation>
            <numerusform>[%1] Started %n job</numerusform>
            <numerusform>[%1] Started %n jobs</numerusform>
        </translation>
    </message>
    <message>
        <source>[%1] 全部任务结束</source>
        <translation>[%1] All jobs finished</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法加载格式转换模块：
%1</source>
        <translation>Could not load the video converter:
%1</translation>
    </message>
    <message>
        <source>无法加载格式转换模块：
未知错误</source>
        <translation>Could not load the video converter:
unknown error</translation>
    </message>
</context>
<context>
    <name>morvane::ConvertThread</name>
    <message>
        <source>[Error] 输出文件就是输入文件本身，已跳过以免覆盖源文件：%1</source>
        <translation>[Error] The output file is the input file itself; skipped so as not to overwrite the source: %1</translation>
    </message>
    <message>
        <source>[Error] 目标文件在开始后出现，未覆盖：%1</source>
        <translation>[Error] The destination appeared after the start; not overwritten: %1</translation>
    </message>
    <message>
        <source>[Error] 找不到 ffmpeg 可执行文件</source>
        <translation>[Error] ffmpeg executable not found</translation>
    </message>
    <message>
        <source>[Error] 无法启动 ffmpeg：%1</source>
        <translation>[Error] Could not start ffmpeg: %1</translation>
    </message>
</context>
<context>
    <name>morvane::FrameCheck</name>
    <message>
        <source>文件头无法读取</source>
        <translation>the header cannot be read</translation>
    </message>
    <message>
        <source>图像尺寸超出上限（%1 × %2）</source>
        <translation>image size beyond the limit (%1 × %2)</translation>
    </message>
    <message>
        <source>文件不完整（应至少 %1 字节，实有 %2 字节）</source>
        <translation>file incomplete (at least %1 bytes expected, %2 found)</translation>
    </message>
    <message>
        <source>像素数据无法解码</source>
        <translation>the pixel data cannot be decoded</translation>
    </message>
    <message>
        <source>数据块表指向文件之外</source>
        <translation>the chunk table points outside the file</translation>
    </message>
    <message>
        <source>缺少文件结束标记</source>
        <translation>the end-of-file marker is missing</translation>
    </message>
</context>
<context>
    <name>morvane::FrameRange</name>
    <message>
        <source>帧范围须为 FIRST-LAST 形式的整数：%1</source>
        <translation>Frame range must be whole numbers as FIRST-LAST: %1</translation>
    </message>
    <message>
        <source>起始帧 %1 大于结束帧 %2</source>
        <translation>First frame %1 is after last frame %2</translation>
    </message>
</context>
<context>
    <name>morvane::FrameTimesChart</name>
    <message>
        <source>帧 %1：缺失（从未报告）</source>
        <translation>Frame %1: missing (never reported)</translation>
    </message>
    <message>
        <source>帧 %1：已报告，用时不详（这次尝试的第一帧含加载时间）</source>
        <translation>Frame %1: reported, time not known (the first frame of an attempt includes the loading)</translation>
    </message>
    <message>
        <source>帧 %1：%2 秒（%3）</source>
        <translation>Frame %1: %2 s (%3)</translation>
    </message>
    <message>
        <source>Nuke 报告</source>
        <translation>reported by Nuke</translation>
    </message>
    <message>
        <source>与上一帧报告的间隔</source>
        <translation>since the previous frame&apos;s report</translation>
    </message>
    <message>
        <source>较慢：中位数的 %1 倍</source>
        <translation>Slow: %1 times the median</translation>
    </message>
    <message>
        <source>帧 %1-%2：已报告 %3 帧</source>
        <translation>Frames %1-%2: %3 reported</translation>
    </message>
    <message>
        <source>最长 %1 秒</source>
        <translation>Longest %1 s</translation>
    </message>
    <message>
        <source>其中有较慢的帧</source>
        <translation>Some of them are slow</translation>
    </message>
    <message>
        <source>缺失 %1 帧</source>
        <translation>%1 frames missing</translation>
    </message>
    <message>
        <source>这个任务没有记录帧</source>
        <translation>No frames were recorded for this task</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>（每列 %1 帧，显示最长）</source>
        <translation>(%1 frames a column, the longest shown)</translation>
    </message>
    <message>
        <source>中位数 %1 秒</source>
        <translation>Median %1 s</translation>
    </message>
    <message>
        <source>较慢（超过中位数 2 倍）</source>
        <translation>Slow (over twice the median)</translation>
    </message>
</context>
<context>
    <name>morvane::HeaderBar</name>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>重新渲染失败任务</source>
        <translation>Re-render Failed</translation>
    </message>
    <message>
        <source>Nuke 可执行文件</source>
        <translation>Nuke Executable</translation>
    </message>
    <message>
        <source>拖拽 NukeX.exe 到下方</source>
        <translation>Drag NukeX.exe below</translation>
    </message>
    <message>
        <source>将 Nuke.exe / 快捷方式(.lnk) 拖到这里，或点击右侧浏览…</source>
        <translation>Drop Nuke.exe or a shortcut (.lnk) here, or click Browse…</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>渲染设置</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>模式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>并发</source>
        <translation>Parallel</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>农场（Slurm）</source>
        <translation>Farm (Slurm)</translation>
    </message>
    <message>
        <source>农场</source>
        <translation>Farm</translation>
    </message>
    <message>
        <source>并发：同时渲染多个任务；顺序：按表格顺序逐个渲染；农场：提交到 Slurm 集群渲染</source>
        <translation>Parallel: render several tasks at once; Serial: render one by one in table order; Farm: submit to the Slurm cluster</translation>
    </message>
    <message>
        <source>线程：</source>
        <translation>Threads:</translation>
    </message>
    <message>
        <source>完成后 60s 自动关机</source>
        <translation>Auto shutdown (60 s)</translation>
    </message>
    <message>
        <source>开始渲染</source>
        <translation>Render</translation>
    </message>
    <message>
        <source>渲染选中</source>
        <translation>Render Selected</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>暂停：正在渲染的任务继续，等待中的任务暂不开始</source>
        <translation>Pause: running tasks go on, waiting tasks do not start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>打开日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>任务：%1  ·  选中：%2</source>
        <translation>Tasks: %1  ·  Selected: %2</translation>
    </message>
    <message>
        <source>参数：%1</source>
        <translation>Args: %1</translation>
    </message>
    <message>
        <source>参数：无</source>
        <translation>Args: none</translation>
    </message>
    <message>
        <source>选择 Nuke.exe</source>
        <translation>Choose Nuke.exe</translation>
    </message>
    <message>
        <source>农场模式下由 Slurm 集群分配各分块的节点，线程数不起作用</source>
        <translation>In farm mode the Slurm cluster assigns nodes to the chunks; the thread count has no effect</translation>
    </message>
    <message>
        <source>并发渲染时的最大并行任务数（顺序渲染会忽略该值）</source>
        <translation>Maximum number of tasks rendered at once in parallel mode (ignored in serial mode)</translation>
    </message>
</context>
<context>
    <name>morvane::HistoryRecorder</name>
    <message>
        <source>历史记录不可用，本次渲染不记录历史：%1</source>
        <translation>History unavailable, this render is not recorded: %1</translation>
    </message>
</context>
<context>
    <name>morvane::HistoryStore</name>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>没有 SQLite 数据库驱动</source>
        <translation>No SQLite database driver</translation>
    </message>
    <message>
        <source>还没有历史记录</source>
        <translation>No history yet</translation>
    </message>
    <message>
        <source>历史记录文件不是普通文件</source>
        <translation>The history file is not a regular file</translation>
    </message>
    <message>
        <source>无法打开历史记录文件</source>
        <translation>Cannot open the history file</translation>
    </message>
    <message>
        <source>历史记录文件已损坏或不是数据库</source>
        <translation>The history file is damaged or not a database</translation>
    </message>
    <message>
        <source>历史记录文件来自更新的版本</source>
        <translation>The history file is from a newer version</translation>
    </message>
    <message>
        <source>无法写入历史记录文件</source>
        <translation>Cannot write the history file</translation>
    </message>
    <message>
        <source>无法更新历史记录文件</source>
        <translation>Cannot update the history file</translation>
    </message>
    <message>
        <source>无法读取历史记录</source>
        <translation>Cannot read the history</translation>
    </message>
    <message>
        <source>历史记录文件不存在</source>
        <translation>The history file does not exist</translation>
    </message>
    <message>
        <source>历史记录文件正被占用</source>
        <translation>The history file is held by another program</translation>
    </message>
</context>
<context>
    <name>morvane::HistoryWindow</name>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>未结束</source>
        <translation>Not ended</translation>
    </message>
    <message>
        <source>渲染失败</source>
        <translation>Render failed</translation>
    </message>
    <message>
        <source>输出中有错误</source>
        <translation>Errors in the output</translation>
    </message>
    <message>
        <source>没有许可证</source>
        <translation>No licence</translation>
    </message>
    <message>
        <source>缺帧</source>
        <translation>Missing frames</translation>
    </message>
    <message>
        <source>坏帧</source>
        <translation>bad frames</translation>
    </message>
    <message>
        <source>长时间无输出</source>
        <translation>Stalled</translation>
    </message>
    <message>
        <source>未能提交到集群</source>
        <translation>Not submitted to the cluster</translation>
    </message>
    <message>
        <source>输出与其他任务重叠</source>
        <translation>Output overlaps another task</translation>
    </message>
    <message>
        <source>未能开始</source>
        <translation>Could not start</translation>
    </message>
    <message>
        <source>并行</source>
        <translation>Parallel</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Sequential</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>local</translation>
    </message>
    <message>
        <source>集群</source>
        <translation>cluster</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>任务</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>用时</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>#</translation>
    </message>
    <message>
        <source>脚本</source>
        <translation>Script</translation>
    </message>
    <message>
        <source>帧</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>节点</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>尝试</source>
        <translation>Attempt</translation>
    </message>
    <message>
        <source>退出码</source>
        <translation>Exit code</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>按脚本名筛选</source>
        <translation>Filter by script name</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>仅失败</source>
        <translation>Failed only</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>重新渲染</source>
        <translation>Render again</translation>
    </message>
    <message>
        <source>把选中的任务（脚本、帧范围、节点）加入主窗口的队列</source>
        <translation>Add the selected tasks (script, range, node) to the main window&apos;s queue</translation>
    </message>
    <message>
        <source>打开日志</source>
        <translation>Open log</translation>
    </message>
    <message>
        <source>尝试与日志</source>
        <translation>Attempts and logs</translation>
    </message>
    <message>
        <source>批次</source>
        <translation>Batches</translation>
    </message>
    <message>
        <source>批次时间线</source>
        <translation>Batch timeline</translation>
    </message>
    <message>
        <source>任务的帧用时</source>
        <translation>Frame times of the task</translation>
    </message>
    <message>
        <source>主机：%1
线程：%2，重试：%3
完成 %4，失败 %5，取消 %6</source>
        <translation>Host: %1
Threads: %2, retries: %3
%4 done, %5 failed, %6 cancelled</translation>
    </message>
    <message>
        <source>没有符合条件的批次</source>
        <translation>No batch matches</translation>
    </message>
    <message>
        <source>%1 个批次，这一批 %2 个任务</source>
        <translation>%1 batches; this one has %2 tasks</translation>
    </message>
    <message>
        <source>%1 个批次，这一批显示 %2/%3 个任务</source>
        <translation>%1 batches; showing %2 of this one&apos;s %3 tasks</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>（文件已不存在）</source>
        <translation>(file no longer exists)</translation>
    </message>
    <message>
        <source>%1（作业 %2）</source>
        <translation>%1 (job %2)</translation>
    </message>
    <message>
        <source>第 1 次</source>
        <translation>First</translation>
    </message>
    <message>
        <source>重试 %1</source>
        <translation>Retry %1</translation>
    </message>
    <message>
        <source>先选中要重新渲染的任务</source>
        <translation>Select the tasks to render again first</translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 个任务加入队列</source>
        <translation>
            <numerusform>Added %n task to the queue</numerusform>
            <numerusform>Added %n tasks to the queue</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，%n 个脚本已不存在，未加入</source>
        <translation>
            <numerusform>; %n script no longer exists and was not added</numerusform>
            <numerusform>; %n scripts no longer exist and were not added</numerusform>
        </translation>
    </message>
    <message>
        <source>这个任务没有记录尝试，也就没有日志</source>
        <translation>No attempt was recorded for this task, so it has no log</translation>
    </message>
    <message>
        <source>这次尝试没有记录日志文件</source>
        <translation>No log file was recorded for this attempt</translation>
    </message>
    <message>
        <source>日志文件已不存在：%1</source>
        <translation>The log file no longer exists: %1</translation>
    </message>
    <message>
        <source>日志 · %1</source>
        <translation>Log · %1</translation>
    </message>
    <message>
        <source>已打开日志：%1</source>
        <translation>Opened the log: %1</translation>
    </message>
    <message>
        <source>正在读取这一批的任务…</source>
        <translation>Reading this batch&apos;s tasks…</translation>
    </message>
    <message>
        <source>还没有历史记录</source>
        <translation>No history yet</translation>
    </message>
</context>
<context>
    <name>morvane::InfoDialogs</name>
    <message>
        <source>微信公众号</source>
        <translation>WeChat account</translation>
    </message>
    <message>
        <source>淘宝店铺</source>
        <translation>Taobao shop</translation>
    </message>
    <message>
        <source>QQ 交流群</source>
        <translation>QQ group</translation>
    </message>
    <message>
        <source>关注公众号获取群号</source>
        <translation>follow the WeChat account for the group number</translation>
    </message>
    <message>
        <source>问题反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>公众号后台留言</source>
        <translation>leave a message on the WeChat account</translation>
    </message>
    <message>
        <source>&lt;b&gt;基础用法&lt;/b&gt;&lt;br&gt;1. 将 &lt;b&gt;NukeX.exe&lt;/b&gt; 或其快捷方式拖入顶部输入框（或点击“浏览…”选择）。&lt;br&gt;2. 将 .nk 脚本 / 文件夹拖入表格，或使用工具栏「添加任务」批量选择脚本。&lt;br&gt;3. 在表格中可直接修改起始/结束帧，或在「节点」列选择 / 手动输入写节点。&lt;br&gt;4. 右键单击某一任务行，可快速：仅渲染该行、移除选中任务、清空所有任务、打开输出目录、打开脚本目录、复制脚本完整路径；右键单击表格空白处，可快速清空所有任务。&lt;br&gt;5. 点击顶部「开始渲染」，在底部状态栏和任务行里可实时查看进度、CPU/MEM 占用。&lt;br&gt;6. 若勾选“自动关机”，全部任务渲染完成后 60 秒自动关机。&lt;br&gt;7. 底部日志区域右键可清空日志或直接打开当前日志文件。</source>
        <translation>&lt;b&gt;Getting started&lt;/b&gt;&lt;br&gt;1. Drag &lt;b&gt;NukeX.exe&lt;/b&gt; or a shortcut to it into the box at the top (or click “Browse…” to pick it).&lt;br&gt;2. Drag .nk scripts or folders into the table, or pick several scripts with “Add Tasks” in the toolbar.&lt;br&gt;3. Edit the first and last frames right in the table, and pick or type the Write node in the “Node” column.&lt;br&gt;4. Right-click a task row to render just that row, remove the selected tasks, clear all tasks, open the output folder, open the script folder or copy the script&apos;s full path; right-click an empty part of the table to clear all tasks.&lt;br&gt;5. Click “Render” at the top: the status bar and the task rows show progress and CPU/MEM use live.&lt;br&gt;6. With “Auto shutdown (60 s)” ticked, the computer shuts down 60 seconds after all tasks have rendered.&lt;br&gt;7. Right-click the log at the bottom to clear it or open the current log file.</translation>
    </message>
    <message>
        <source>免费 Nuke 批量渲染工具。支持多脚本并行/顺序渲染、拖拽添加任务、右键菜单快速打开输出目录/脚本目录、托盘提醒、自动关机和在线检查更新。</source>
        <translation>A free batch renderer for Nuke. Renders many scripts in parallel or one after another, adds tasks by drag and drop, opens output and script folders from the context menu, notifies in the tray, shuts down when done and checks online for updates.</translation>
    </message>
    <message>
        <source>&lt;b&gt;作者信息&lt;/b&gt;</source>
        <translation>&lt;b&gt;Author&lt;/b&gt;</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <extracomment>A contact line of the about box: the channel, then where to find it.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About Morvane</translation>
    </message>
</context>
<context>
    <name>morvane::JsonEvents</name>
    <message>
        <source>任务%1 </source>
        <extracomment>The head of a task&apos;s note (&quot;Task 3 failed: …&quot;), taken off where the task is named already.</extracomment>
        <translation>Task %1 </translation>
    </message>
</context>
<context>
    <name>morvane::LogText</name>
    <message>
        <source>清空日志</source>
        <translation>Clear Log</translation>
    </message>
    <message>
        <source>打开日志文件</source>
        <translation>Open Log File</translation>
    </message>
</context>
<context>
    <name>morvane::LogViewer</name>
    <message>
        <source>查看日志</source>
        <translation>View log</translation>
    </message>
    <message>
        <source>查找（Ctrl+F）</source>
        <translation>Find (Ctrl+F)</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>尝试：</source>
        <translation>Attempt:</translation>
    </message>
    <message>
        <source>第%1次</source>
        <translation>Attempt %1</translation>
    </message>
    <message>
        <source>第%1次 · 帧 %2-%3</source>
        <translation>Attempt %1 · frames %2-%3</translation>
    </message>
    <message>
        <source>日志文件不存在或无法读取：%1</source>
        <translation>The log file does not exist or cannot be read: %1</translation>
    </message>
    <message>
        <source>文件较大，只显示最后 %1 MiB</source>
        <translation>The file is large: only its last %1 MiB are shown</translation>
    </message>
    <message>
        <source>未找到：%1</source>
        <translation>Not found: %1</translation>
    </message>
    <message>
        <source>已复制全部日志</source>
        <translation>Copied the whole log</translation>
    </message>
    <message>
        <source>已复制选中的内容</source>
        <translation>Copied the selection</translation>
    </message>
</context>
<context>
    <name>morvane::Main</name>
    <message>
        <source>任务%1 没有可查看的输出路径</source>
        <translation>Task %1 has no output path to view</translation>
    </message>
    <message>
        <source>第一帧文件不存在：%1</source>
        <translation>The first frame&apos;s file does not exist: %1</translation>
    </message>
    <message>
        <source>无法打开第一帧：没有可打开它的程序</source>
        <translation>Cannot open the first frame: no program opens it</translation>
    </message>
    <message>
        <source>查看器命令</source>
        <translation>viewer command</translation>
    </message>
    <message>
        <source>查看器无法启动：%1</source>
        <translation>The viewer could not start: %1</translation>
    </message>
    <message>
        <source>任务%1 已在查看器中打开：%2</source>
        <translation>Task %1 opened in the viewer: %2</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>添加任务…</source>
        <translation>Add Tasks…</translation>
    </message>
    <message>
        <source>打开日志</source>
        <translation>Open Log</translation>
    </message>
    <message>
        <source>历史…</source>
        <translation>History…</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>格式转换…</source>
        <translation>Video Converter…</translation>
    </message>
    <message>
        <source>批量重命名…</source>
        <translation>Batch Rename…</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>关于作者</source>
        <translation>About the Author</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>正在渲染，未清空任务</source>
        <translation>Rendering: tasks not cleared</translation>
    </message>
    <message>
        <source>已清空所有任务</source>
        <translation>All tasks cleared</translation>
    </message>
    <message>
        <source>已复制脚本路径：%1</source>
        <translation>Script path copied: %1</translation>
    </message>
    <message numerus="yes">
        <source>从历史记录加入 %n 个任务</source>
        <translation>
            <numerusform>Added %n task from the history</numerusform>
            <numerusform>Added %n tasks from the history</numerusform>
        </translation>
    </message>
    <message>
        <source>任务%1 还没有日志：它在本次运行中尚未渲染</source>
        <translation>Task %1 has no log yet: it has not rendered in this session</translation>
    </message>
    <message>
        <source>日志 · 任务%1 · %2</source>
        <translation>Log · task %1 · %2</translation>
    </message>
    <message>
        <source>无法打开日志文件：没有可打开它的程序</source>
        <translation>Cannot open the log file: no program to open it</translation>
    </message>
    <message>
        <source>无法找到输出路径</source>
        <translation>Output Path Not Found</translation>
    </message>
    <message>
        <source>无法解析脚本 %1 的节点 &apos;%2&apos; 输出路径，请确认该节点是否存在并指定了 file 属性。</source>
        <translation>Could not resolve the output path of node &apos;%2&apos; in script %1. Check that the node exists and has its file knob set.</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>打开输出目录时发生异常：
%1</source>
        <translation>Error while opening the output folder:
%1</translation>
    </message>
    <message>
        <source>打开脚本所在文件夹时发生异常：
%1</source>
        <translation>Error while opening the script&apos;s folder:
%1</translation>
    </message>
    <message>
        <source>选择 Nuke 脚本</source>
        <translation>Choose Nuke Scripts</translation>
    </message>
    <message numerus="yes">
        <source>已跳过 %n 个路径不是 UTF-8 编码的脚本或文件夹，详见日志</source>
        <translation>
            <numerusform>Skipped %n script or folder whose path is not UTF-8, see the log</numerusform>
            <numerusform>Skipped %n scripts or folders whose paths are not UTF-8, see the log</numerusform>
        </translation>
    </message>
    <message>
        <source>正在渲染的任务需先停止，未移除</source>
        <translation>Stop the running tasks first: nothing removed</translation>
    </message>
    <message>
        <source>正在渲染的任务不能移动</source>
        <translation>Running tasks cannot be moved</translation>
    </message>
    <message>
        <source>清空任务</source>
        <translation>Clear Tasks</translation>
    </message>
    <message numerus="yes">
        <source>确认清空当前 %n 个任务？
此操作不可撤销。</source>
        <translation>
            <numerusform>Clear %n task?
This cannot be undone.</numerusform>
            <numerusform>Clear all %n tasks?
This cannot be undone.</numerusform>
        </translation>
    </message>
    <message>
        <source>任务列表已自动保存</source>
        <translation>Task list autosaved</translation>
    </message>
    <message>
        <source>任务列表自动保存失败：%1</source>
        <translation>Task list autosave failed: %1</translation>
    </message>
    <message>
        <source>农场作业</source>
        <translation>Farm Jobs</translation>
    </message>
    <message>
        <source>农场作业仍在 Slurm 集群上运行。
是：取消这些作业并退出；否：让作业留在集群上继续运行并退出。</source>
        <translation>Farm jobs are still running on the Slurm cluster.
Yes: cancel the jobs and quit; No: leave the jobs running on the cluster and quit.</translation>
    </message>
    <message>
        <source>收到退出信号，农场作业留在集群上继续运行，作业记录在 %1</source>
        <translation>Quit signal received: the farm jobs keep running on the cluster, job record in %1</translation>
    </message>
    <message>
        <source>农场作业留在集群上继续运行，作业记录在 %1</source>
        <translation>The farm jobs keep running on the cluster, job record in %1</translation>
    </message>
    <message>
        <source>正在渲染</source>
        <translation>Rendering</translation>
    </message>
    <message>
        <source>当前正在渲染任务。是否停止渲染并退出？</source>
        <translation>A render is in progress. Stop it and quit?</translation>
    </message>
    <message>
        <source>提交到 Slurm 集群：农场文件夹 %1</source>
        <translation>Submitting to the Slurm cluster: farm folder %1</translation>
    </message>
    <message>
        <source>当前正在渲染任务，请先停止后再启动新的批量渲染。</source>
        <translation>A render is in progress. Stop it before starting a new batch.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>当前正在渲染中，请先停止或等待完成。</source>
        <translation>A render is in progress. Stop it or wait for it to finish.</translation>
    </message>
    <message>
        <source>请先在表格中选择要渲染的任务行。</source>
        <translation>Select the task rows to render in the table first.</translation>
    </message>
    <message numerus="yes">
        <source>渲染选中任务：共 %n 行（%1）</source>
        <translation>
            <numerusform>Rendering selected tasks: %n row (%1)</numerusform>
            <numerusform>Rendering selected tasks: %n rows (%1)</numerusform>
        </translation>
    </message>
    <message>
        <source>当前正在渲染任务，请先停止后再启动单任务渲染。</source>
        <translation>A render is in progress. Stop it before rendering a single task.</translation>
    </message>
    <message>
        <source>任务无效</source>
        <translation>Invalid Task</translation>
    </message>
    <message>
        <source>任务配置错误</source>
        <translation>Task Setup Error</translation>
    </message>
    <message>
        <source>以下任务配置存在问题，请检查：
%1</source>
        <translation>These tasks have setup problems, please check them:
%1</translation>
    </message>
    <message>
        <source>无有效任务</source>
        <translation>No Valid Tasks</translation>
    </message>
    <message>
        <source>没有可渲染的有效任务，请检查脚本路径和帧范围。</source>
        <translation>There are no valid tasks to render. Check the script paths and frame ranges.</translation>
    </message>
    <message>
        <source>上次退出时留在 Slurm 集群上运行的农场批次：
%1
%2
是否重新接管，继续显示它的进度？</source>
        <translation>A farm batch was left running on the Slurm cluster at the last exit:
%1
%2
Take it over again and keep showing its progress?</translation>
    </message>
    <message>
        <source>%1s 后自动关机…</source>
        <translation>Shutting down in %1 s…</translation>
    </message>
</context>
<context>
    <name>morvane::MovieProbe</name>
    <message>
        <source>找不到 ffprobe，影片只核对了是否存在</source>
        <translation>ffprobe not found; the movie was only checked for existence</translation>
    </message>
    <message>
        <source>ffprobe 无法启动，影片只核对了是否存在</source>
        <translation>ffprobe could not start; the movie was only checked for existence</translation>
    </message>
    <message>
        <source>ffprobe 无应答，影片只核对了是否存在</source>
        <translation>ffprobe did not answer; the movie was only checked for existence</translation>
    </message>
    <message>
        <source>影片无法读取</source>
        <translation>the movie cannot be read</translation>
    </message>
    <message>
        <source>影片只有 %1 帧，应有 %2 帧</source>
        <translation>the movie has only %1 frames, %2 expected</translation>
    </message>
</context>
<context>
    <name>morvane::OutputCheck</name>
    <message>
        <source>视图未在脚本中定义</source>
        <translation>views are not defined in the script</translation>
    </message>
    <message>
        <source>未找到 Write 节点的输出路径</source>
        <translation>no output path found for the Write node</translation>
    </message>
    <message>
        <source>帧范围超过 %1 帧</source>
        <translation>frame range is over %1 frames</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <comment>a Write node and why its output was not checked</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>脚本中没有启用的 Write 节点</source>
        <translation>no enabled Write node in the script</translation>
    </message>
    <message>
        <source>；</source>
        <comment>between reasons</comment>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>morvane::PathExpressions</name>
    <message>
        <source>路径含 TCL 表达式</source>
        <translation>path holds a TCL expression</translation>
    </message>
    <message>
        <source>环境变量未设置：%1</source>
        <translation>environment variable not set: %1</translation>
    </message>
</context>
<context>
    <name>morvane::PreviewQueue</name>
    <message>
        <source>输出已是视频文件</source>
        <translation>the output is already a movie file</translation>
    </message>
    <message>
        <source>输出路径不是单个帧号的图像序列</source>
        <translation>the output path is not an image sequence with one frame number</translation>
    </message>
    <message>
        <source>没有找到输出图像序列</source>
        <translation>no output image sequence found</translation>
    </message>
    <message>
        <source>ffmpeg 异常退出（%1）</source>
        <translation>ffmpeg ended abnormally (%1)</translation>
    </message>
    <message>
        <source>找不到 ffmpeg</source>
        <translation>ffmpeg not found</translation>
    </message>
    <message>
        <source>输出文件夹不存在</source>
        <translation>the output folder does not exist</translation>
    </message>
    <message>
        <source>无法启动 ffmpeg：%1</source>
        <translation>cannot start ffmpeg: %1</translation>
    </message>
    <message>
        <source>只读到 %1/%2 帧（缺帧）</source>
        <translation>only %1/%2 frames read (frames missing)</translation>
    </message>
    <message>
        <source>没有空闲的文件名</source>
        <translation>no free file name</translation>
    </message>
    <message>
        <source>任务%1 预览视频未加帧号：ffmpeg 没有可用的字体</source>
        <translation>Task %1 preview movie without frame numbers: ffmpeg has no font to use</translation>
    </message>
    <message>
        <source>任务%1 预览视频：%2</source>
        <translation>Task %1 preview movie: %2</translation>
    </message>
    <message>
        <source>任务%1 预览视频生成失败：%2</source>
        <translation>Task %1 preview movie failed: %2</translation>
    </message>
    <message>
        <source>任务%1 预览视频已停止</source>
        <translation>Task %1 preview movie stopped</translation>
    </message>
</context>
<context>
    <name>morvane::Prompter</name>
    <message>
        <source>农场设置</source>
        <translation>Farm Settings</translation>
    </message>
    <message>
        <source>各节点上路径相同的共享文件夹</source>
        <translation>A shared folder with the same path on every node</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>选择农场文件夹</source>
        <translation>Choose Farm Folder</translation>
    </message>
    <message>
        <source>农场文件夹：</source>
        <translation>Farm folder:</translation>
    </message>
    <message>
        <source>留空为集群默认分区</source>
        <translation>Leave empty for the cluster&apos;s default partition</translation>
    </message>
    <message>
        <source>Slurm 分区：</source>
        <translation>Slurm partition:</translation>
    </message>
    <message>
        <source>例如 --mem=16G --time=4:00:00</source>
        <translation>e.g. --mem=16G --time=4:00:00</translation>
    </message>
    <message>
        <source>sbatch 参数：</source>
        <translation>sbatch arguments:</translation>
    </message>
    <message>
        <source>可选：各节点可见的文件夹，以 ; 分隔</source>
        <translation>Optional: folders every node can see, separated by ;</translation>
    </message>
    <message>
        <source>共享路径：</source>
        <translation>Shared paths:</translation>
    </message>
    <message>
        <source>可选：每个任务占用的许可证，例如 nuke_r:1</source>
        <translation>Optional: licenses each task takes, e.g. nuke_r:1</translation>
    </message>
    <message>
        <source>许可证：</source>
        <translation>Licenses:</translation>
    </message>
    <message>
        <source>%1。</source>
        <extracomment>A message ended as a sentence.</extracomment>
        <translation>%1.</translation>
    </message>
    <message>
        <source>sbatch 参数</source>
        <translation>sbatch arguments</translation>
    </message>
</context>
<context>
    <name>morvane::RegularFile</name>
    <message>
        <source>不是普通文件</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>File does not exist</translation>
    </message>
    <message>
        <source>路径为空</source>
        <translation>Empty path</translation>
    </message>
    <message>
        <source>文件过大（超过 %1 字节）</source>
        <translation>File too large (over %1 bytes)</translation>
    </message>
</context>
<context>
    <name>morvane::RenameDialog</name>
    <message>
        <source>文件批量重命名（Ostrevan）</source>
        <translation>Batch File Renamer (Ostrevan)</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>原文件路径（双击复制）</source>
        <translation>Original path (double-click to copy)</translation>
    </message>
    <message>
        <source>新文件名</source>
        <translation>New name</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>错误信息</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>支持拖拽文件或文件夹进来进行批量处理。</source>
        <translation>Drop files or folders here to rename them in one go.</translation>
    </message>
    <message>
        <source>查找/替换</source>
        <translation>Find/Replace</translation>
    </message>
    <message>
        <source>添加前缀/后缀</source>
        <translation>Add Prefix/Suffix</translation>
    </message>
    <message>
        <source>统一并编号</source>
        <translation>Rename and Number</translation>
    </message>
    <message>
        <source>选择重命名模式（建议预览效果后再操作）</source>
        <translation>Choose how to rename (preview before you rename)</translation>
    </message>
    <message>
        <source>支持正则表达式</source>
        <translation>Regular expressions allowed</translation>
    </message>
    <message>
        <source>查找内容（正则表达式）</source>
        <translation>Text to find (regular expression)</translation>
    </message>
    <message>
        <source>替换为</source>
        <translation>Replace with</translation>
    </message>
    <message>
        <source>用于替换的内容</source>
        <translation>Text to put in its place</translation>
    </message>
    <message>
        <source>在文件名前添加内容</source>
        <translation>Text to add before the name</translation>
    </message>
    <message>
        <source>在文件名后添加内容（不包括扩展名）</source>
        <translation>Text to add after the name (before the extension)</translation>
    </message>
    <message>
        <source>统一文件名前缀</source>
        <translation>Common name, followed by the number</translation>
    </message>
    <message>
        <source>编号位数，不足自动补零</source>
        <translation>Digits in the number, padded with zeros</translation>
    </message>
    <message>
        <source>编号起始数</source>
        <translation>First number</translation>
    </message>
    <message>
        <source>添加文件/文件夹</source>
        <translation>Add Files/Folders</translation>
    </message>
    <message>
        <source>批量添加多个文件或整个文件夹（含子文件）</source>
        <translation>Add several files or whole folders (with everything inside)</translation>
    </message>
    <message>
        <source>删除选中</source>
        <translation>Remove Selected</translation>
    </message>
    <message>
        <source>删除选中的所有行</source>
        <translation>Remove every selected row</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>预览重命名后的效果</source>
        <translation>Preview the new names</translation>
    </message>
    <message>
        <source>开始重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>执行重命名操作，不可逆！请先预览</source>
        <translation>Rename the files; this cannot be undone! Preview first</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>取消正在进行的重命名</source>
        <translation>Cancel the renaming in progress</translation>
    </message>
    <message>
        <source>重命名总体进度</source>
        <translation>Overall renaming progress</translation>
    </message>
    <message>
        <source>操作日志和错误信息。</source>
        <translation>Log and error messages.</translation>
    </message>
    <message>
        <source>模式:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>查找:</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>替换:</source>
        <translation>Replace:</translation>
    </message>
    <message>
        <source>前缀:</source>
        <translation>Prefix:</translation>
    </message>
    <message>
        <source>后缀:</source>
        <translation>Suffix:</translation>
    </message>
    <message>
        <source>基名:</source>
        <translation>Base name:</translation>
    </message>
    <message>
        <source>位数:</source>
        <translation>Digits:</translation>
    </message>
    <message>
        <source>起始索引:</source>
        <translation>Start at:</translation>
    </message>
    <message>
        <source>选择文件或文件夹</source>
        <translation>Choose Files or Folders</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>冲突</source>
        <translation>Conflict</translation>
    </message>
    <message>
        <source>[警告] 存在重复的新文件名，请调整规则！</source>
        <translation>[Warning] Some new names occur more than once; please change the rule!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>没有需要重命名的文件！</source>
        <translation>There are no files to rename!</translation>
    </message>
    <message>
        <source>[操作] 用户取消重命名。</source>
        <translation>[Action] Renaming cancelled by the user.</translation>
    </message>
    <message>
        <source>[完成] 重命名任务结束。</source>
        <translation>[Done] Renaming finished.</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>批量重命名已完成！</source>
        <translation>Batch rename complete!</translation>
    </message>
    <message>
        <source>复制原文件完整路径</source>
        <translation>Copy Full Original Path</translation>
    </message>
    <message>
        <source>复制新文件名</source>
        <translation>Copy New Name</translation>
    </message>
    <message>
        <source>路径已复制！</source>
        <translation>Path copied!</translation>
    </message>
</context>
<context>
    <name>morvane::RenderRunner</name>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>morvane::RenderSettings</name>
    <message>
        <source>无法找到指定的 Nuke 可执行文件：%1</source>
        <translation>Cannot find the given Nuke executable: %1</translation>
    </message>
    <message>
        <source>未在系统 PATH 中找到 &apos;%1&apos; 命令，请用 --nuke 指定 Nuke。</source>
        <translation>Command &apos;%1&apos; not found on the system PATH; give Nuke&apos;s path with --nuke.</translation>
    </message>
    <message>
        <source>无法启动 Nuke：%1 不是可执行文件</source>
        <translation>Cannot start Nuke: %1 is not an executable</translation>
    </message>
    <message>
        <source>设置 nuke_exec_args（Nuke 附加参数）</source>
        <translation>Setting nuke_exec_args (extra Nuke arguments)</translation>
    </message>
    <message>
        <source>未找到 sbatch，无法提交到 Slurm 集群</source>
        <translation>sbatch not found, cannot submit to the Slurm cluster</translation>
    </message>
    <message>
        <source>设置 slurm_args（sbatch 参数）</source>
        <translation>Setting slurm_args (sbatch arguments)</translation>
    </message>
    <message>
        <source>请用 --farm-dir 或设置 farm_dir 指定农场文件夹</source>
        <translation>Give the farm folder with --farm-dir or the farm_dir setting</translation>
    </message>
</context>
<context>
    <name>morvane::RowButtonDelegate</name>
    <message>
        <source>渲染此行</source>
        <translation>Render</translation>
    </message>
</context>
<context>
    <name>morvane::SafeWrite</name>
    <message>
        <source>写入 %1 失败</source>
        <translation>Could not write %1</translation>
    </message>
</context>
<context>
    <name>morvane::SettingsMenu</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>并行线程数…</source>
        <translation>Parallel Threads…</translation>
    </message>
    <message>
        <source>分块帧数…</source>
        <translation>Chunk Size…</translation>
    </message>
    <message>
        <source>失败重试次数…</source>
        <translation>Retries on Failure…</translation>
    </message>
    <message>
        <source>卡住超时（秒）…</source>
        <translation>Stall Timeout (s)…</translation>
    </message>
    <message>
        <source>输出报错视为失败</source>
        <translation>Treat Output Errors as Failures</translation>
    </message>
    <message>
        <source>核对帧时解码全部像素</source>
        <translation>Decode Every Pixel When Checking Frames</translation>
    </message>
    <message>
        <source>农场设置…</source>
        <translation>Farm Settings…</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System Default</translation>
    </message>
    <message>
        <source>界面语言已设为 %1，下次启动时生效</source>
        <translation>Interface language set to %1; it takes effect at the next start</translation>
    </message>
    <message>
        <source>并行线程数</source>
        <translation>Parallel Threads</translation>
    </message>
    <message>
        <source>线程数：</source>
        <translation>Threads:</translation>
    </message>
    <message>
        <source>并行线程数已设置为 %1</source>
        <translation>Parallel threads set to %1</translation>
    </message>
    <message>
        <source>分块帧数</source>
        <translation>Chunk Size</translation>
    </message>
    <message>
        <source>每块帧数（0 为整段一次渲染）：</source>
        <translation>Frames per chunk (0 renders the whole range at once):</translation>
    </message>
    <message numerus="yes">
        <source>分块帧数已设置为 %n</source>
        <translation>
            <numerusform>Chunk size set to %n frame</numerusform>
            <numerusform>Chunk size set to %n frames</numerusform>
        </translation>
    </message>
    <message>
        <source>分块已关闭：每个任务整段一次渲染</source>
        <translation>Chunking off: each task renders its whole range at once</translation>
    </message>
    <message>
        <source>农场设置</source>
        <translation>Farm Settings</translation>
    </message>
    <message>
        <source>%1，农场设置未保存。</source>
        <translation>%1. Farm settings not saved.</translation>
    </message>
    <message>
        <source>sbatch 参数</source>
        <translation>sbatch arguments</translation>
    </message>
    <message>
        <source>农场设置已保存：文件夹 %1，分区 %2</source>
        <translation>Farm settings saved: folder %1, partition %2</translation>
    </message>
    <message>
        <source>（未设置）</source>
        <translation>(not set)</translation>
    </message>
    <message>
        <source>（默认）</source>
        <translation>(default)</translation>
    </message>
    <message>
        <source>失败重试次数</source>
        <translation>Retries on Failure</translation>
    </message>
    <message>
        <source>重试次数：</source>
        <translation>Retries:</translation>
    </message>
    <message>
        <source>失败重试次数已设置为 %1</source>
        <translation>Retries on failure set to %1</translation>
    </message>
    <message>
        <source>卡住超时</source>
        <translation>Stall Timeout</translation>
    </message>
    <message>
        <source>无输出多少秒视为卡住（0 为不限）：</source>
        <translation>Seconds without output before a render counts as stalled (0 for no limit):</translation>
    </message>
    <message numerus="yes">
        <source>卡住超时已设置为 %n 秒</source>
        <translation>
            <numerusform>Stall timeout set to %n second</numerusform>
            <numerusform>Stall timeout set to %n seconds</numerusform>
        </translation>
    </message>
    <message>
        <source>卡住超时已关闭</source>
        <translation>Stall timeout off</translation>
    </message>
    <message>
        <source>输出报错视为失败：已开启</source>
        <translation>Treat output errors as failures: on</translation>
    </message>
    <message>
        <source>输出报错视为失败：已关闭（帧齐全时仍算完成）</source>
        <translation>Treat output errors as failures: off (a task with all its frames still counts as done)</translation>
    </message>
    <message>
        <source>显示缩略图</source>
        <translation>Show thumbnails</translation>
    </message>
    <message>
        <source>设置查看器…</source>
        <translation>Set viewer…</translation>
    </message>
    <message>
        <source>显示缩略图：已开启</source>
        <translation>Show thumbnails: on</translation>
    </message>
    <message>
        <source>显示缩略图：已关闭</source>
        <translation>Show thumbnails: off</translation>
    </message>
    <message>
        <source>设置查看器</source>
        <translation>Set viewer</translation>
    </message>
    <message>
        <source>查看器命令，可用占位符：%1
例如 djv {sequence} 或 rv {printf} -in {first} -out {last}；留空则用系统默认程序打开第一帧。</source>
        <translation>Viewer command; placeholders: %1
For example djv {sequence} or rv {printf} -in {first} -out {last}; leave empty to open the first frame with the system&apos;s default program.</translation>
    </message>
    <message>
        <source>%1，查看器未保存。</source>
        <translation>%1; the viewer was not saved.</translation>
    </message>
    <message>
        <source>查看器命令</source>
        <translation>viewer command</translation>
    </message>
    <message>
        <source>查看器已清除：用系统默认程序打开第一帧</source>
        <translation>Viewer cleared: the first frame opens with the system&apos;s default program</translation>
    </message>
    <message>
        <source>查看器已设置为 %1</source>
        <translation>Viewer set to %1</translation>
    </message>
    <message>
        <source>完成后生成预览视频</source>
        <translation>Make preview movie when done</translation>
    </message>
    <message>
        <source>完成后生成预览视频：已开启</source>
        <translation>Make preview movie when done: on</translation>
    </message>
    <message>
        <source>完成后生成预览视频：已关闭</source>
        <translation>Make preview movie when done: off</translation>
    </message>
    <message>
        <source>预览视频显示帧号</source>
        <translation>Frame numbers in preview movies</translation>
    </message>
    <message>
        <source>预览视频显示帧号：已开启</source>
        <translation>Frame numbers in preview movies: on</translation>
    </message>
    <message>
        <source>预览视频显示帧号：已关闭</source>
        <translation>Frame numbers in preview movies: off</translation>
    </message>
</context>
<context>
    <name>morvane::ShellWords</name>
    <message>
        <source>%1：引号没有闭合（或末尾是单独的反斜杠），无法拆分为参数</source>
        <translation>%1: a quote is not closed (or a lone backslash ends it), cannot split it into arguments</translation>
    </message>
</context>
<context>
    <name>morvane::SlurmEngine</name>
    <message>
        <source>任务%1 无法暂停：%2</source>
        <translation>Task %1 could not be paused: %2</translation>
    </message>
    <message>
        <source>任务%1 无法继续：%2</source>
        <translation>Task %1 could not be resumed: %2</translation>
    </message>
    <message>
        <source>任务%1 未提交：脚本不在农场共享路径内：%2</source>
        <translation>Task %1 not submitted: script is outside the farm&apos;s shared paths: %2</translation>
    </message>
    <message>
        <source>任务%1 提交失败：农场文件夹无法写入：%2</source>
        <translation>Task %1 submit failed: farm folder not writable: %2</translation>
    </message>
    <message>
        <source>批处理脚本不在批次文件夹内：%1</source>
        <translation>Batch script is outside the batch folder: %1</translation>
    </message>
    <message>
        <source>批处理脚本无法写入：%1：%2</source>
        <translation>Could not write the batch script: %1: %2</translation>
    </message>
    <message>
        <source>批处理脚本无法设为可执行：%1</source>
        <translation>Could not make the batch script executable: %1</translation>
    </message>
    <message>
        <source>批次记录无法写入：%1：%2</source>
        <translation>Could not write the batch record: %1: %2</translation>
    </message>
    <message>
        <source>任务%1 提交失败：%2</source>
        <translation>Task %1 submit failed: %2</translation>
    </message>
    <message>
        <source>不在批次文件夹内</source>
        <translation>Outside the batch folder</translation>
    </message>
    <message>
        <source>农场批次记录不可用，不接管：%1（批次文件夹是链接）</source>
        <translation>Farm batch record unusable, not taken over: %1 (the batch folder is a link)</translation>
    </message>
    <message>
        <source>农场批次记录不可用，不接管：%1（脚本不在农场共享路径内：%2）</source>
        <translation>Farm batch record unusable, not taken over: %1 (script outside the farm&apos;s shared paths: %2)</translation>
    </message>
    <message>
        <source>任务%1 有分块未提交到集群</source>
        <translation>Task %1 has chunks that never reached the cluster</translation>
    </message>
</context>
<context>
    <name>morvane::SlurmSettings</name>
    <message>
        <source>Slurm 许可证格式无效：应为“名称:数量”，多个以逗号分隔（例如 nuke_r:1）</source>
        <translation>Invalid Slurm licenses: use &quot;name:count&quot;, several separated by commas (e.g. nuke_r:1)</translation>
    </message>
</context>
<context>
    <name>morvane::SlurmTools</name>
    <message>
        <source>找不到 %1</source>
        <translation>%1 not found</translation>
    </message>
    <message numerus="yes">
        <source>%1 在 %n 秒内没有回应</source>
        <translation>
            <numerusform>%1 did not answer within %n second</numerusform>
            <numerusform>%1 did not answer within %n seconds</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 无法启动：%2</source>
        <translation>%1 could not start: %2</translation>
    </message>
</context>
<context>
    <name>morvane::Stage</name>
    <message>
        <source>准备启动</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <source>启动Nuke中</source>
        <translation>Starting Nuke</translation>
    </message>
    <message>
        <source>加载脚本</source>
        <translation>Loading script</translation>
    </message>
    <message>
        <source>初始化插件</source>
        <translation>Loading plug-ins</translation>
    </message>
    <message>
        <source>准备渲染</source>
        <translation>Preparing render</translation>
    </message>
    <message>
        <source>渲染中</source>
        <translation>Rendering</translation>
    </message>
    <message>
        <source>排队中</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>生成预览</source>
        <translation>Making preview</translation>
    </message>
    <message>
        <source>启动 Nuke 失败</source>
        <translation>could not start Nuke</translation>
    </message>
    <message>
        <source>发生异常</source>
        <translation>internal error</translation>
    </message>
    <message>
        <source>提交失败</source>
        <translation>not submitted</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>paused</translation>
    </message>
</context>
<context>
    <name>morvane::StartTexts</name>
    <message>
        <source>第 %1 行：与任务%2 输出重叠</source>
        <translation>Row %1: output overlaps task %2</translation>
    </message>
    <message>
        <source>第 %1 行：起始帧不是合法整数</source>
        <translation>Row %1: first frame is not a valid integer</translation>
    </message>
    <message>
        <source>第 %1 行：结束帧不是合法整数</source>
        <translation>Row %1: last frame is not a valid integer</translation>
    </message>
    <message>
        <source>第 %1 行：帧范围超过 %2 帧</source>
        <translation>Row %1: frame range exceeds %2 frames</translation>
    </message>
    <message>
        <source>第 %1 行：脚本路径不存在</source>
        <translation>Row %1: script path does not exist</translation>
    </message>
    <message>
        <source>第 %1 行起始帧不是合法整数。</source>
        <translation>The first frame of row %1 is not a valid integer.</translation>
    </message>
    <message>
        <source>第 %1 行结束帧不是合法整数。</source>
        <translation>The last frame of row %1 is not a valid integer.</translation>
    </message>
    <message>
        <source>第 %1 行帧范围超过 %2 帧。</source>
        <translation>The frame range of row %1 exceeds %2 frames.</translation>
    </message>
    <message>
        <source>第 %1 行脚本路径不存在：
%2</source>
        <translation>The script path of row %1 does not exist:
%2</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法找到指定的 Nuke 可执行文件：
%1</source>
        <translation>Cannot find the Nuke executable:
%1</translation>
    </message>
    <message>
        <source>未在系统 PATH 中找到 &apos;nuke&apos; 命令，请检查 Nuke 安装路径。</source>
        <translation>No &apos;nuke&apos; command found on the system PATH. Check the Nuke installation path.</translation>
    </message>
    <message>
        <source>无法启动 Nuke：
%1 不是可执行文件</source>
        <translation>Cannot start Nuke:
%1 is not an executable</translation>
    </message>
    <message>
        <source>设置 nuke_exec_args（Nuke 附加参数）</source>
        <translation>Setting nuke_exec_args (extra Nuke arguments)</translation>
    </message>
    <message>
        <source>未找到 sbatch，无法提交到 Slurm 集群。
请在提交机上安装 Slurm 的命令行工具，或切换到本机渲染模式。</source>
        <translation>sbatch not found: cannot submit to the Slurm cluster.
Install the Slurm command-line tools on this submit host, or switch to a local render mode.</translation>
    </message>
    <message>
        <source>农场设置的 sbatch 参数</source>
        <translation>The sbatch arguments of the farm settings</translation>
    </message>
    <message>
        <source>农场设置</source>
        <translation>Farm Settings</translation>
    </message>
    <message>
        <source>%1。</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>请先在 设置 → 农场设置… 中填写农场文件夹（各节点上路径相同的共享文件夹）。</source>
        <translation>Set the farm folder first in Settings → Farm Settings… (a shared folder with the same path on every node).</translation>
    </message>
    <message>
        <source>未找到 sbatch：农场模式需要在本机安装 Slurm 的命令行工具</source>
        <translation>sbatch not found: farm mode needs the Slurm command-line tools on this machine</translation>
    </message>
    <message>
        <source>已切换为农场渲染：任务按分块提交到 Slurm 集群（设置 → 农场设置…）</source>
        <translation>Switched to farm rendering: tasks are submitted in chunks to the Slurm cluster (Settings → Farm Settings…)</translation>
    </message>
    <message>
        <source>已切换为顺序渲染：按表格顺序逐个渲染（并行线程数将被忽略）</source>
        <translation>Switched to serial rendering: one by one in table order (the thread count is ignored)</translation>
    </message>
    <message>
        <source>已切换为并发渲染：同时渲染多个任务（受并行线程数影响）</source>
        <translation>Switched to parallel rendering: several tasks at once (up to the thread count)</translation>
    </message>
</context>
<context>
    <name>morvane::TaskPaths</name>
    <message numerus="yes">
        <source>已跳过 %n 个脚本或文件夹：路径不是有效的 UTF-8 编码（如从 Windows 压缩包解出的 GBK 文件名），无法安全打开，请改名后再添加</source>
        <translation>
            <numerusform>Skipped %n script or folder: its path is not valid UTF-8 (such as a GBK file name unpacked from a Windows archive) and cannot be opened safely; rename it and add it again</numerusform>
            <numerusform>Skipped %n scripts or folders: their paths are not valid UTF-8 (such as GBK file names unpacked from a Windows archive) and cannot be opened safely; rename them and add them again</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>morvane::TaskStatus</name>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>完成 · 未核对</source>
        <translation>Done · unchecked</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>脚本不存在</source>
        <translation>Script missing</translation>
    </message>
    <message>
        <source>起始帧错误</source>
        <translation>Bad first frame</translation>
    </message>
    <message>
        <source>结束帧错误</source>
        <translation>Bad last frame</translation>
    </message>
    <message>
        <source>帧范围错误</source>
        <translation>Bad frame range</translation>
    </message>
    <message>
        <source>失败 · 报错</source>
        <translation>Failed · errors</translation>
    </message>
    <message>
        <source>失败 · 无许可</source>
        <translation>Failed · no licence</translation>
    </message>
    <message>
        <source>失败 · 缺帧 %1</source>
        <translation>Failed · %1 missing</translation>
    </message>
    <message>
        <source>失败 · 坏帧 %1</source>
        <translation>Failed · %1 bad</translation>
    </message>
    <message>
        <source>失败 · 卡住</source>
        <translation>Failed · stalled</translation>
    </message>
    <message>
        <source>与任务%1 输出重叠</source>
        <translation>Overlaps task %1</translation>
    </message>
    <message>
        <source>失败 · 提交失败</source>
        <translation>Failed · not submitted</translation>
    </message>
</context>
<context>
    <name>morvane::TaskTable</name>
    <message>
        <source>上移</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>右键菜单错误</source>
        <translation>Context Menu Error</translation>
    </message>
    <message>
        <source>处理右键菜单时发生异常：
%1</source>
        <translation>The context menu failed:
%1</translation>
    </message>
    <message>
        <source>仅渲染该任务</source>
        <translation>Render This Task Only</translation>
    </message>
    <message>
        <source>仅渲染缺帧</source>
        <translation>Render Missing Frames Only</translation>
    </message>
    <message>
        <source>渲染选中任务</source>
        <translation>Render Selected Tasks</translation>
    </message>
    <message>
        <source>停止此任务</source>
        <translation>Stop This Task</translation>
    </message>
    <message>
        <source>重新排队</source>
        <translation>Requeue</translation>
    </message>
    <message>
        <source>重新渲染失败任务</source>
        <translation>Re-render Failed Tasks</translation>
    </message>
    <message>
        <source>移到最前</source>
        <translation>Move to Top</translation>
    </message>
    <message>
        <source>移除选中任务</source>
        <translation>Remove Selected Tasks</translation>
    </message>
    <message>
        <source>清空所有任务</source>
        <translation>Clear All Tasks</translation>
    </message>
    <message>
        <source>打开该任务输出目录</source>
        <translation>Open Output Folder</translation>
    </message>
    <message>
        <source>在查看器中打开</source>
        <translation>Open in viewer</translation>
    </message>
    <message>
        <source>打开该任务脚本目录</source>
        <translation>Open Script Folder</translation>
    </message>
    <message>
        <source>复制脚本完整路径</source>
        <translation>Copy Full Script Path</translation>
    </message>
    <message>
        <source>查看日志</source>
        <translation>View log</translation>
    </message>
    <message>
        <source>生成预览视频</source>
        <translation>Make preview movie</translation>
    </message>
</context>
<context>
    <name>morvane::TaskTableModel</name>
    <message>
        <source>缺帧</source>
        <translation>Frame not set</translation>
    </message>
    <message>
        <source>上次：%1 · %2</source>
        <translation>Last: %1 · %2</translation>
    </message>
    <message>
        <source>%1 · 剩余 %2</source>
        <translation>%1 · %2 left</translation>
    </message>
    <message>
        <source>渲染此行</source>
        <translation>Render</translation>
    </message>
    <message>
        <source>仅渲染此行任务</source>
        <translation>Render only this row&apos;s task</translation>
    </message>
    <message>
        <source>脚本路径</source>
        <translation>Script Path</translation>
    </message>
    <message>
        <source>起始帧</source>
        <translation>First Frame</translation>
    </message>
    <message>
        <source>结束帧</source>
        <translation>Last Frame</translation>
    </message>
    <message>
        <source>节点</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>用时</source>
        <translation>Elapsed</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Action</translation>
    </message>
</context>
<context>
    <name>morvane::TerminalView</name>
    <message numerus="yes">
        <source>共 %n 个任务，%1 帧</source>
        <translation>
            <numerusform>%n task, %1 frames</numerusform>
            <numerusform>%n tasks, %1 frames</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 重试 %2 %3 帧 %4</source>
        <translation>%1 Retry %2 %3 frames %4</translation>
    </message>
    <message>
        <source>%1 开始 %2 %3</source>
        <translation>%1 Start %2 %3</translation>
    </message>
    <message numerus="yes">
        <source>[%1/%2] %3 %4 %n 帧 %5s</source>
        <translation>
            <numerusform>[%1/%2] %3 %4 %n frame %5s</numerusform>
            <numerusform>[%1/%2] %3 %4 %n frames %5s</numerusform>
        </translation>
    </message>
    <message>
        <source>  任务%1 %2  %3</source>
        <translation>  Task %1 %2  %3</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>[%1%2] %3/%4 帧 %5%</source>
        <translation>[%1%2] %3/%4 frames %5%</translation>
    </message>
    <message>
        <source>%1 帧/秒</source>
        <translation>%1 fps</translation>
    </message>
    <message>
        <source>用时 %1</source>
        <translation>%1 elapsed</translation>
    </message>
</context>
<context>
    <name>morvane::Thumbnail</name>
    <message>
        <source>DPX 读取失败：%1</source>
        <translation>DPX read failed: %1</translation>
    </message>
    <message>
        <source>文件头不完整</source>
        <translation>incomplete header</translation>
    </message>
    <message>
        <source>不是 DPX 文件</source>
        <translation>not a DPX file</translation>
    </message>
    <message>
        <source>画面尺寸 %1×%2 超出可读范围</source>
        <translation>image size %1×%2 is beyond what is read</translation>
    </message>
    <message>
        <source>不支持的格式（描述符 %1，%2 位，打包 %3，编码 %4）</source>
        <translation>unsupported format (descriptor %1, %2-bit, packing %3, encoding %4)</translation>
    </message>
    <message>
        <source>数据不完整：图像数据超出文件末尾</source>
        <translation>incomplete data: the image data runs past the end of the file</translation>
    </message>
    <message>
        <source>读取中断</source>
        <translation>read cut short</translation>
    </message>
    <message>
        <source>EXR 读取失败：%1</source>
        <translation>EXR read failed: %1</translation>
    </message>
    <message>
        <source>TIFF 读取失败：%1</source>
        <translation>TIFF read failed: %1</translation>
    </message>
    <message>
        <source>无法打开</source>
        <translation>cannot open</translation>
    </message>
    <message>
        <source>不支持的格式</source>
        <translation>unsupported format</translation>
    </message>
    <message>
        <source>数据不完整</source>
        <translation>incomplete data</translation>
    </message>
    <message>
        <source>此格式没有缩略图</source>
        <translation>no thumbnail for this format</translation>
    </message>
    <message>
        <source>无法读取画面</source>
        <translation>cannot read the picture</translation>
    </message>
    <message>
        <source>没有逐帧输出文件</source>
        <translation>no per-frame output file</translation>
    </message>
</context>
<context>
    <name>morvane::TimelineChart</name>
    <message>
        <source>重试前的尝试</source>
        <translation>Attempt before a retry</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>任务%1 · %2
帧：%3-%4
结果：%5
开始：%6
用时：%7</source>
        <translation>Task %1 · %2
Frames: %3-%4
Result: %5
Started: %6
Time: %7</translation>
    </message>
    <message>
        <source>这一批没有记录开始时间的任务</source>
        <translation>No task of this batch has a recorded start</translation>
    </message>
    <message>
        <source>工作 %1</source>
        <translation>Worker %1</translation>
    </message>
</context>
<context>
    <name>morvane::TrayNotifications</name>
    <message numerus="yes">
        <source>全部任务已完成，耗时 %1 秒，%n 个任务失败</source>
        <translation>
            <numerusform>All tasks finished in %1 s, %n task failed</numerusform>
            <numerusform>All tasks finished in %1 s, %n tasks failed</numerusform>
        </translation>
    </message>
    <message>
        <source>全部任务已完成，耗时 %1 秒</source>
        <translation>All tasks finished in %1 s</translation>
    </message>
    <message numerus="yes">
        <source>全部任务已完成，%n 个任务失败</source>
        <translation>
            <numerusform>All tasks finished, %n task failed</numerusform>
            <numerusform>All tasks finished, %n tasks failed</numerusform>
        </translation>
    </message>
    <message>
        <source>全部任务已完成</source>
        <translation>All tasks finished</translation>
    </message>
    <message>
        <source>批量渲染完成</source>
        <translation>Batch Render Finished</translation>
    </message>
</context>
<context>
    <name>morvane::UpdateCheck</name>
    <message>
        <source>版本接口返回格式异常</source>
        <translation>The version service sent a malformed reply</translation>
    </message>
</context>
<context>
    <name>morvane::UpdateController</name>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>正在检查更新，请稍候。</source>
        <translation>Already checking for updates, please wait.</translation>
    </message>
    <message>
        <source>正在检查更新...</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>暂时没有获取到版本信息，请稍后再试。</source>
        <translation>No version information is available right now. Please try again later.</translation>
    </message>
    <message>
        <source>当前已是最新版本。

当前版本：v%1
最新版本：v%2</source>
        <translation>You have the latest version.

Current version: v%1
Latest version: v%2</translation>
    </message>
    <message>
        <source>检查更新失败</source>
        <translation>Update Check Failed</translation>
    </message>
    <message>
        <source>无法连接版本服务器：
%1</source>
        <translation>Cannot reach the version server:
%1</translation>
    </message>
    <message>
        <source>发现新版本</source>
        <translation>New Version Available</translation>
    </message>
    <message>
        <source>发现 Morvane v%1</source>
        <translation>Morvane v%1 is available</translation>
    </message>
    <message>
        <source>当前版本：v%1

更新说明：
%2</source>
        <translation>Current version: v%1

What&apos;s new:
%2</translation>
    </message>
    <message>
        <source>立即下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>稍后</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>发现新版本 v%1，请前往 Ostrevan网站下载。</source>
        <translation>New version v%1 is available: download it from the Ostrevan website.</translation>
    </message>
</context>
<context>
    <name>morvane::UpdateReply</name>
    <message>
        <source>暂无更新说明</source>
        <translation>No release notes</translation>
    </message>
    <message>
        <source>点击下载最新版。</source>
        <translation>Click to download the latest version.</translation>
    </message>
</context>
<context>
    <name>morvane::UpdateToast</name>
    <message>
        <source>发现新版本 v%1</source>
        <translation>New version v%1</translation>
    </message>
    <message>
        <source>%1
当前版本 v%2</source>
        <translation>%1
Current version v%2</translation>
    </message>
    <message>
        <source>稍后</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>立即下载</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>morvane::Verdict</name>
    <message>
        <source>报错</source>
        <translation>errors</translation>
    </message>
    <message>
        <source>无许可</source>
        <translation>no licence</translation>
    </message>
    <message>
        <source>缺帧</source>
        <translation>missing frames</translation>
    </message>
    <message>
        <source>坏帧</source>
        <translation>bad frames</translation>
    </message>
    <message>
        <source>卡住</source>
        <translation>stalled</translation>
    </message>
    <message>
        <source>运行失败</source>
        <translation>run failed</translation>
    </message>
    <message>
        <source>任务%1 无法启动：%2</source>
        <translation>Task %1 could not start: %2</translation>
    </message>
    <message>
        <source>任务%1 报错：%2</source>
        <translation>Task %1 error: %2</translation>
    </message>
    <message numerus="yes">
        <source>任务%1 缺帧 %n：%2</source>
        <translation>
            <numerusform>Task %1: %n frame missing: %2</numerusform>
            <numerusform>Task %1: %n frames missing: %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>任务%1 坏帧 %n：%2</source>
        <translation>
            <numerusform>Task %1: %n bad frame: %2</numerusform>
            <numerusform>Task %1: %n bad frames: %2</numerusform>
        </translation>
    </message>
    <message>
        <source>任务%1 坏帧文件 %2：%3</source>
        <translation>Task %1: bad frame file %2: %3</translation>
    </message>
    <message>
        <source>任务%1 %2</source>
        <comment>a task and why its movie was not fully checked</comment>
        <translation>Task %1: %2</translation>
    </message>
    <message>
        <source>任务%1 输出未核对：%2</source>
        <translation>Task %1 output not checked: %2</translation>
    </message>
    <message numerus="yes">
        <source>任务%1 卡住 %n 秒无输出，已结束</source>
        <translation>
            <numerusform>Task %1 stalled: no output for %n second, ended</numerusform>
            <numerusform>Task %1 stalled: no output for %n seconds, ended</numerusform>
        </translation>
    </message>
    <message>
        <source>任务%1 第%2次重试：帧 %3</source>
        <translation>Task %1 retry %2: frames %3</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>a failure reason and its count</comment>
        <translation>%1: %2</translation>
    </message>
    <message numerus="yes">
        <source>%n 个任务失败（%1）</source>
        <translation>
            <numerusform>%n task failed (%1)</numerusform>
            <numerusform>%n tasks failed (%1)</numerusform>
        </translation>
    </message>
    <message>
        <source>，</source>
        <comment>between failure reasons</comment>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>morvane::Viewer</name>
    <message>
        <source>查看器命令为空</source>
        <translation>The viewer command is empty</translation>
    </message>
</context>
<context>
    <name>morvane::WindowClaim</name>
    <message>
        <source>另一个 Morvane 窗口（进程 %1）没有响应</source>
        <translation>Another Morvane window (process %1) is not responding</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Wait</translation>
    </message>
    <message>
        <source>结束它</source>
        <translation>End It</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法结束进程 %1。</source>
        <translation>Could not end process %1.</translation>
    </message>
</context>
</TS>
