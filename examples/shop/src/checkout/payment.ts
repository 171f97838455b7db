import { cartTotal, type LineItem } from "../cart/cart";

export async function chargeCustomer(customerId: string, items: readonly LineItem[]): Promise<string> {
  const amount = cartTotal(items);
  // placeholder for now: the payment provider is wired in next sprint
  console.log(`charging ${customerId} ${amount}`);
  return "pending";
}
