// A stand-in for Claude Code in end-to-end runs: it reads the MCP configuration it was given,
// starts the server named there exactly as configured, adds the message (read from standard
// input) as a new member with the official MCP client, and answers in Claude Code's JSON
// output form.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import fs from "node:fs";

const args = process.argv.slice(2);
const configAt = args.indexOf("--mcp-config");
if (configAt < 0) {
  process.stderr.write("no --mcp-config given\n");
  process.exit(2);
}
const config = JSON.parse(fs.readFileSync(args[configAt + 1], "utf8"));
const message = fs.readFileSync(0, "utf8"); // the message comes on standard input
const server = config.mcpServers.tavelo;

const client = new Client({ name: "claude-standin", version: "1.0.0" });
await client.connect(new StdioClientTransport({
  command: server.command,
  args: server.args,
  env: server.env,
  stderr: "ignore",
}));
const result = await client.callTool({ name: "org_add_member", arguments: { name: message } });
await client.close();
process.stdout.write(JSON.stringify({
  type: "result",
  is_error: result.isError === true,
  result: result.content.map((c) => c.text).join("\n"),
  session_id: "standin-session",
}));
